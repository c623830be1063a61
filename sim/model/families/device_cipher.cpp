// The key's block cipher: two 16-byte key slots, one per command pair
// (0x09 loads and 0x08 enciphers with "cal_key"; 0x0D and 0x0C with
// "cal_key_new"), and TEA from model/tea_cipher.h.
//
// A key is loaded half by half: selector 0 carries key bytes 8..15 and
// leaves the slot waiting for its other half, selector 1 carries bytes 0..7
// and completes it. "cal_key_pending" (one byte per slot, plain slot first)
// is 1 while a slot waits. "cal_key_lock" (one byte per slot): a nonzero
// lock refuses that slot's loads.
//
// Answers: a load answers status 0x00 done, 0x01 locked, 0x02 a selector
// other than 0 and 1 or a half cut off by the report's end (nothing
// stored). A block request answers the enciphered block and the marker 0x55;
// while its slot waits for a half it answers the block as sent and marker
// 0x00, and for a block cut off by the report's end eight zero bytes and
// marker 0x00.
#include <algorithm>

#include "k5_protocol.h"
#include "model/families/families.h"
#include "model/tea_cipher.h"

namespace k5sim {
namespace {

const std::string kPending = "cal_key_pending";
const std::string kLock = "cal_key_lock";

struct Slot {
    std::string key;
    std::size_t index;  // into the pending and lock regions
};
const Slot kPlainSlot{"cal_key", 0};
const Slot kNewSlot{"cal_key_new", 1};

constexpr std::size_t kHalfSize = 8;
constexpr std::size_t kSelectorByte = 2;
constexpr std::size_t kHalfByte = 3;
constexpr std::size_t kBlockByte = 2;

constexpr std::uint8_t kHighHalf = 0;  // key bytes 8..15, sent first
constexpr std::uint8_t kLowHalf = 1;   // key bytes 0..7

constexpr std::uint8_t kDone = 0x00;
constexpr std::uint8_t kLocked = 0x01;
constexpr std::uint8_t kCannotServe = 0x02;
constexpr std::uint8_t kCalDone = 0x55;
constexpr std::uint8_t kCalNotDone = 0x00;

Handler LoadHalf(const Slot& slot) {
    return [slot](KeyState& state, const Request& request) -> Bytes {
        const auto half = request.Bytes(kHalfByte, kHalfSize);
        if (half.size() != kHalfSize) return {kCannotServe};
        if (state.Region(kLock)[slot.index] != 0) return {kLocked};
        const std::uint8_t selector = request.Byte(kSelectorByte);
        if (selector != kHighHalf && selector != kLowHalf) return {kCannotServe};
        Bytes& key = state.Region(slot.key);
        const auto into = key.begin() + (selector == kHighHalf ? kHalfSize : 0);
        std::fill_n(into, kHalfSize, 0);
        std::copy(half.begin(), half.end(), into);
        state.Region(kPending)[slot.index] = selector == kHighHalf ? 1 : 0;
        return {kDone};
    };
}

Handler Encipher(const Slot& slot) {
    return [slot](KeyState& state, const Request& request) -> Bytes {
        TeaBlock block{};
        const auto sent = request.Bytes(kBlockByte, block.size());
        Bytes answer;
        if (sent.size() != block.size()) {
            answer.assign(block.size(), 0);
            answer.push_back(kCalNotDone);
            return answer;
        }
        std::copy(sent.begin(), sent.end(), block.begin());
        if (state.Region(kPending)[slot.index] != 0) {
            answer.assign(block.begin(), block.end());
            answer.push_back(kCalNotDone);
            return answer;
        }
        TeaKeyBytes key{};
        const Bytes& stored = state.Region(slot.key);
        std::copy(stored.begin(), stored.end(), key.begin());
        const TeaBlock enciphered = TeaEncipherBlock(block, key);
        answer.assign(enciphered.begin(), enciphered.end());
        answer.push_back(kCalDone);
        return answer;
    };
}

}  // namespace

void RegisterDeviceCipherCommands(CommandTable& table) {
    table.AddRegion(kPlainSlot.key, Bytes(2 * kHalfSize, 0));
    table.AddRegion(kNewSlot.key, Bytes(2 * kHalfSize, 0));
    table.AddRegion(kPending, Bytes(2, 0));
    table.AddRegion(kLock, Bytes(2, 0));
    table.On(CmdSetCalKey, LoadHalf(kPlainSlot));
    table.On(CmdSetCalKeyNew, LoadHalf(kNewSlot));
    table.On(CmdCal, Encipher(kPlainSlot));
    table.On(CmdCalNew, Encipher(kNewSlot));
}

}  // namespace k5sim
