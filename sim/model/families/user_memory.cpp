// User memory, the calculation area and the device flag.
//
// Regions: "user_memory" (512 bytes; 496..503 hold the read password and
// 504..511 the write password), "cal_area" (2048 bytes) and "disable_flag"
// (1 byte). The passwords are ordinary memory bytes, so a block write over a
// slot changes that password for the very next request.
//
// Password rule: reads (0x10, 0x12) accept the read or the write password;
// writes (0x11, 0x13, the calculation area 0x06, the flag 0x40) need the write
// password; reading the flag (0x41) needs none. The byte commands carry a
// 9-byte password field, of which this key checks the first 8 bytes.
//
// Factory passwords, as hex pairs: read 11111111 22222222, write 33333333
// 44444444. Tests that want others write them into the region.
//
// Answers: status 0x00 for done, 0x01 for a wrong password, 0x02 for an
// address, count or request shape this key cannot serve (a block whose data
// or answer does not fit one report included); a byte read that
// succeeds answers 0x53 and the byte, a byte write that succeeds 0x00 0x01.
#include <algorithm>
#include <array>
#include <optional>

#include "k5_protocol.h"
#include "model/families/families.h"

namespace k5sim {
namespace {

const std::string kUserMemory = "user_memory";
const std::string kCalArea = "cal_area";
const std::string kDisableFlag = "disable_flag";

constexpr std::size_t kUserMemorySize = 512;
constexpr std::size_t kCalAreaSize = 2048;
constexpr std::size_t kReadPasswordSlot = 496;
constexpr std::size_t kWritePasswordSlot = 504;
constexpr std::size_t kPasswordLength = 8;

constexpr std::array<std::uint8_t, kPasswordLength> kFactoryReadPassword{0x11, 0x11, 0x11, 0x11,
                                                                         0x22, 0x22, 0x22, 0x22};
constexpr std::array<std::uint8_t, kPasswordLength> kFactoryWritePassword{0x33, 0x33, 0x33, 0x33,
                                                                          0x44, 0x44, 0x44, 0x44};

// Request layout shared by every command here: an address in bytes 2..3, a
// value or count in byte 4, the password from byte 5, block data from 13.
constexpr std::size_t kAddressByte = 2;
constexpr std::size_t kLowAddressByte = 3;
constexpr std::size_t kCountByte = 4;
constexpr std::size_t kPasswordByte = 5;
constexpr std::size_t kBlockDataByte = 13;
constexpr std::size_t kLargestCalWrite = 8;

constexpr std::uint8_t kDone = 0x00;
constexpr std::uint8_t kWrongPassword = 0x01;
constexpr std::uint8_t kCannotServe = 0x02;
constexpr std::uint8_t kReadByteMarker = 0x53;
constexpr std::uint8_t kWriteByteDone = 0x01;

enum class Access { Read, Write };

Bytes FactoryUserMemory() {
    Bytes memory(kUserMemorySize, 0);
    std::copy(kFactoryReadPassword.begin(), kFactoryReadPassword.end(), memory.begin() + kReadPasswordSlot);
    std::copy(kFactoryWritePassword.begin(), kFactoryWritePassword.end(), memory.begin() + kWritePasswordSlot);
    return memory;
}

bool SlotHolds(const Bytes& memory, std::size_t slot, std::span<const std::uint8_t> password) {
    return password.size() == kPasswordLength && std::equal(password.begin(), password.end(), memory.begin() + slot);
}

bool PasswordAccepted(const KeyState& state, const Request& request, Access access) {
    const Bytes& memory = state.Region(kUserMemory);
    const auto password = request.Bytes(kPasswordByte, kPasswordLength);
    if (SlotHolds(memory, kWritePasswordSlot, password)) return true;
    return access == Access::Read && SlotHolds(memory, kReadPasswordSlot, password);
}

// Byte form: the bank byte names the direction and the half of the memory.
struct Banks {
    std::uint8_t first_half;
    std::uint8_t second_half;
};
constexpr Banks kReadBanks{0x80, 0xA0};
constexpr Banks kWriteBanks{0x40, 0x60};

std::optional<std::size_t> ByteAddress(const Request& request, Banks banks) {
    const std::size_t low = request.Byte(kLowAddressByte);
    if (request.Byte(kAddressByte) == banks.first_half) return low;
    if (request.Byte(kAddressByte) == banks.second_half) return 256 + low;
    return std::nullopt;
}

// Block form: a mode byte of twice the address's high byte, then its low byte.
std::optional<std::size_t> BlockAddress(const Request& request) {
    const std::size_t mode = request.Byte(kAddressByte);
    if (mode % 2 != 0) return std::nullopt;
    return mode / 2 * 256 + request.Byte(kLowAddressByte);
}

bool RangeFits(std::optional<std::size_t> address, std::size_t count, std::size_t size) {
    return address && *address <= size && count <= size - *address;
}

Bytes ReadByte(KeyState& state, const Request& request) {
    const auto address = ByteAddress(request, kReadBanks);
    if (!address) return {kCannotServe};
    if (!PasswordAccepted(state, request, Access::Read)) return {kWrongPassword};
    return {kReadByteMarker, state.Region(kUserMemory)[*address]};
}

Bytes WriteByte(KeyState& state, const Request& request) {
    const auto address = ByteAddress(request, kWriteBanks);
    if (!address) return {kCannotServe};
    if (!PasswordAccepted(state, request, Access::Write)) return {kWrongPassword};
    state.Region(kUserMemory)[*address] = request.Byte(kCountByte);
    return {kDone, kWriteByteDone};
}

Bytes ReadBlock(KeyState& state, const Request& request) {
    const std::size_t count = request.Byte(kCountByte);
    const auto address = BlockAddress(request);
    // The answer, status and data, must fit one report of the key's length,
    // which is the length the request came in.
    const bool answer_fits = count < request.Size();
    if (!answer_fits || !RangeFits(address, count, kUserMemorySize)) return {kCannotServe};
    if (!PasswordAccepted(state, request, Access::Read)) return {kWrongPassword};
    const Bytes& memory = state.Region(kUserMemory);
    Bytes answer{kDone};
    answer.insert(answer.end(), memory.begin() + *address, memory.begin() + *address + count);
    return answer;
}

// A block write into `region`; a request whose report cannot hold all the
// data it announces is refused, not written in part.
Handler WriteBlockInto(const std::string& region, std::size_t largest_count) {
    return [region, largest_count](KeyState& state, const Request& request) -> Bytes {
        const std::size_t count = request.Byte(kCountByte);
        const auto address = BlockAddress(request);
        const auto data = request.Bytes(kBlockDataByte, count);
        Bytes& target = state.Region(region);
        if (count > largest_count || data.size() < count || !RangeFits(address, count, target.size())) {
            return {kCannotServe};
        }
        if (!PasswordAccepted(state, request, Access::Write)) return {kWrongPassword};
        std::copy(data.begin(), data.end(), target.begin() + *address);
        return {kDone};
    };
}

// The flag request is shaped like a one-byte block write at address 0; only
// its data byte matters to this key.
Bytes SetDisableFlag(KeyState& state, const Request& request) {
    if (!PasswordAccepted(state, request, Access::Write)) return {kWrongPassword};
    state.Region(kDisableFlag)[0] = request.Byte(kBlockDataByte);
    return {kDone};
}

Bytes GetDisableFlag(KeyState& state, const Request&) { return {kDone, state.Region(kDisableFlag)[0]}; }

}  // namespace

void RegisterUserMemoryCommands(CommandTable& table) {
    table.AddRegion(kUserMemory, FactoryUserMemory());
    table.AddRegion(kCalArea, Bytes(kCalAreaSize, 0));
    table.AddRegion(kDisableFlag, Bytes(1, 0));
    table.On(CmdReadByte, ReadByte);
    table.On(CmdWriteByte, WriteByte);
    table.On(CmdReadBlock, ReadBlock);
    table.On(CmdWriteBlock, WriteBlockInto(kUserMemory, kUserMemorySize));
    table.On(CmdWriteCalArea, WriteBlockInto(kCalArea, kLargestCalWrite));
    table.On(CmdSetDisableFlag, SetDisableFlag);
    table.On(CmdGetDisableFlag, GetDisableFlag);
}

}  // namespace k5sim
