// Identity, versions, reset and the two device settings.
//
// Regions: "version" (1 byte), "version_ex" (1), "function_version" (1),
// "key_id" (8), "chip_id" (16), "key_code" (8), "produce_record" (8: year
// since 2000, month, day, hour, minute, second, big-endian sequence number),
// "hid_only" and "u_read_only" (1 each: 1 on, 0 off), "reset_count" (4,
// little-endian) and "identity_lock" (1).
//
// Every key gets its own key ID, chip ID, key code and production sequence
// number from the session seed and its id; the versions and the production
// date are the same for every key.
//
// A nonzero "identity_lock" makes every command here that answers a status
// refuse with status 0x01 and change nothing: the key ID write, the reset,
// both settings, the chip ID read (answer 01), the key code read (status word
// 01 00) and the function version read (01, then the version byte, which
// the key still gives). A setting request whose flag byte is neither 0x00
// (on) nor 0xFF (off), and a key ID write or a setting whose argument bytes
// the report's end cuts off, are refused with 0x02.
#include <algorithm>

#include "k5_protocol.h"
#include "model/families/families.h"

namespace k5sim {
namespace {

const std::string kVersion = "version";
const std::string kVersionEx = "version_ex";
const std::string kFunctionVersion = "function_version";
const std::string kKeyId = "key_id";
const std::string kChipId = "chip_id";
const std::string kKeyCode = "key_code";
const std::string kProduceRecord = "produce_record";
const std::string kHidOnly = "hid_only";
const std::string kUReadOnly = "u_read_only";
const std::string kResetCount = "reset_count";
const std::string kIdentityLock = "identity_lock";

constexpr std::uint8_t kFactoryVersion = 0x23;
constexpr std::uint8_t kFactoryVersionEx = 0x05;
constexpr std::uint8_t kFactoryFunctionVersion = 0x07;
// 2024-06-15 09:30:00; the two sequence bytes are the key's own.
const Bytes kFactoryProduceRecord{0x18, 0x06, 0x0F, 0x09, 0x1E, 0x00, 0x00, 0x00};
constexpr std::size_t kSequenceByte = 6;

constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kChipIdSize = 16;
constexpr std::size_t kKeyCodeSize = 8;
constexpr std::size_t kResetCountSize = 4;

constexpr std::size_t kArgumentByte = 2;

constexpr std::uint8_t kDone = 0x00;
constexpr std::uint8_t kLocked = 0x01;
constexpr std::uint8_t kCannotServe = 0x02;
constexpr std::uint8_t kChipIdDone = 0x20;
constexpr std::uint8_t kSettingOn = 0x00;
constexpr std::uint8_t kSettingOff = 0xFF;

bool Locked(const KeyState& state) { return state.Region(kIdentityLock)[0] != 0; }

void FillRandom(KeyState& state, const std::string& region, std::size_t from = 0) {
    Bytes& bytes = state.Region(region);
    std::generate(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                  [&state] { return static_cast<std::uint8_t>(state.Random()()); });
}

Handler AnswerRegion(const std::string& region) {
    return [region](KeyState& state, const Request&) { return state.Region(region); };
}

Bytes SetId(KeyState& state, const Request& request) {
    const auto id = request.Bytes(kArgumentByte, kKeyIdSize);
    if (id.size() != kKeyIdSize) return {kCannotServe};
    if (Locked(state)) return {kLocked};
    Bytes& key_id = state.Region(kKeyId);
    std::fill(key_id.begin(), key_id.end(), 0);
    std::copy(id.begin(), id.end(), key_id.begin());
    return {kDone};
}

Bytes Reset(KeyState& state, const Request&) {
    if (Locked(state)) return {kLocked};
    Bytes& count = state.Region(kResetCount);
    for (std::uint8_t& byte : count) {
        if (++byte != 0) break;
    }
    return {kDone};
}

Handler SetSetting(const std::string& region) {
    return [region](KeyState& state, const Request& request) -> Bytes {
        if (request.Size() <= kArgumentByte) return {kCannotServe};
        if (Locked(state)) return {kLocked};
        const std::uint8_t flag = request.Byte(kArgumentByte);
        if (flag != kSettingOn && flag != kSettingOff) return {kCannotServe};
        state.Region(region)[0] = flag == kSettingOn ? 1 : 0;
        return {kDone};
    };
}

Bytes GetChipId(KeyState& state, const Request&) {
    if (Locked(state)) return {kLocked};
    Bytes answer{kChipIdDone};
    const Bytes& chip_id = state.Region(kChipId);
    answer.insert(answer.end(), chip_id.begin(), chip_id.end());
    return answer;
}

// A status word (little-endian), then the code.
Bytes GetKeyCode(KeyState& state, const Request&) {
    if (Locked(state)) return {kLocked, 0x00};
    Bytes answer{kDone, 0x00};
    const Bytes& code = state.Region(kKeyCode);
    answer.insert(answer.end(), code.begin(), code.end());
    return answer;
}

Bytes GetFunctionVersion(KeyState& state, const Request&) {
    return {Locked(state) ? kLocked : kDone, state.Region(kFunctionVersion)[0]};
}

}  // namespace

void RegisterIdentityCommands(CommandTable& table) {
    table.AddRegion(kVersion, {kFactoryVersion});
    table.AddRegion(kVersionEx, {kFactoryVersionEx});
    table.AddRegion(kFunctionVersion, {kFactoryFunctionVersion});
    table.AddRegion(kKeyId, Bytes(kKeyIdSize, 0));
    table.AddRegion(kChipId, Bytes(kChipIdSize, 0));
    table.AddRegion(kKeyCode, Bytes(kKeyCodeSize, 0));
    table.AddRegion(kProduceRecord, kFactoryProduceRecord);
    table.AddRegion(kHidOnly, {0});
    table.AddRegion(kUReadOnly, {0});
    table.AddRegion(kResetCount, Bytes(kResetCountSize, 0));
    table.AddRegion(kIdentityLock, {0});
    table.OnNewKey([](KeyState& state) {
        FillRandom(state, kKeyId);
        FillRandom(state, kChipId);
        FillRandom(state, kKeyCode);
        FillRandom(state, kProduceRecord, kSequenceByte);
    });
    table.On(CmdGetVersion, AnswerRegion(kVersion));
    table.On(CmdGetVersionEx, AnswerRegion(kVersionEx));
    table.On(CmdGetID, AnswerRegion(kKeyId));
    table.On(CmdGetProduceDate, AnswerRegion(kProduceRecord));
    table.On(CmdSetID, SetId);
    table.On(CmdReset, Reset);
    table.On(CmdSetHidOnly, SetSetting(kHidOnly));
    table.On(CmdSetUReadOnly, SetSetting(kUReadOnly));
    table.On(CmdGetChipID, GetChipId);
    table.On(CmdGetKeyCode, GetKeyCode);
    table.On(CmdGetFunctionVersion, GetFunctionVersion);
}

}  // namespace k5sim
