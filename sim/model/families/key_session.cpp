// The key session and the second guarded storage: 0x87 (open with the key
// password), 0x88 (close), 0x8D and 0x8E (write and read the storage) and
// 0x8F (change one of its passwords).
//
// Regions: "key_password" (8 bytes), "key_open" (1 byte: 1 open, 0 closed),
// "eprom" (4096 bytes of storage) and "eprom_passwords" (16 bytes: the read
// password, then the write password).
//
// Factory values, as hex: key password 0123456789ABCDEF; storage passwords
// read 55555555 66666666, write 77777777 88888888 (not the user memory's).
//
// Both libraries' request forms are taken, told apart by the report alone:
// - the bridge's: a 16-bit address in bytes 2..3, the count in byte 4 and
//   each password half as a text of 8 lower-case hex digits and a NUL (from
//   byte 5 for 0x8D/0x8E, data from byte 23; old password from byte 3 and new
//   from byte 21 for 0x8F);
// - the native library's: a 32-bit address in bytes 2..5, the count in byte
//   6 and the 8 password bytes from byte 7, data from byte 15; for 0x8F the
//   old password in bytes 3..10 and the new in 11..18.
// A request whose password fields read as two such texts is the bridge's;
// the native form cannot look so, as byte 5 (the top byte of an address
// inside the storage) and byte 21 (past a password change) are 0 in it. For 0x87 the two forms
// agree: the password's 8 bytes in 2..9, and the bridge's key bytes 10..17
// are always 0 (a nonzero one is a wrong password).
//
// Rules: reads accept the read or the write password, writes need the write
// password, and a password change needs the current value of the password it
// replaces (selector byte 0: read, 1: write). The storage does not ask for an
// open key: its own passwords guard it. A wrong key password leaves the open
// state as it was.
//
// Answers are status words: 0 done, 1 wrong password, 2 a request this key
// cannot serve (a range outside the storage, a count or a password the
// report cannot carry, a selector other than 0 or 1). A read that succeeds has its bytes
// after the status.
#include <algorithm>
#include <array>
#include <optional>

#include "k5_protocol.h"
#include "model/families/families.h"
#include "model/families/status_layer.h"

namespace k5sim {
namespace {

const std::string kKeyPassword = "key_password";
const std::string kKeyOpen = "key_open";
const std::string kEprom = "eprom";
const std::string kEpromPasswords = "eprom_passwords";

constexpr std::size_t kEpromSize = 4096;
constexpr std::size_t kPasswordLength = 8;
using Password = std::array<std::uint8_t, kPasswordLength>;

constexpr Password kFactoryKeyPassword{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
constexpr Password kFactoryReadPassword{0x55, 0x55, 0x55, 0x55, 0x66, 0x66, 0x66, 0x66};
constexpr Password kFactoryWritePassword{0x77, 0x77, 0x77, 0x77, 0x88, 0x88, 0x88, 0x88};

enum Slot : std::size_t { kReadSlot = 0, kWriteSlot = kPasswordLength };

constexpr std::uint16_t kDone = 0;
constexpr std::uint16_t kWrongPassword = 1;
constexpr std::uint16_t kCannotServe = 2;

// 0x87: the key password in bytes 2..9, then the rest of the bridge's 16
// key bytes, which hold nothing for a password of 8 bytes.
constexpr std::size_t kKeyPasswordByte = 2;
constexpr std::size_t kBridgeKeyTail = 8;

// A password half as the bridge writes it: 8 lower-case hex digits, a NUL.
constexpr std::size_t kHalfTextLength = 9;
constexpr std::size_t kPairTextLength = 2 * kHalfTextLength;

std::optional<std::uint8_t> LowerHexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

// The 8 password bytes that two texts from `at` name, high half first, each
// half's value big-endian; none when the bytes there are not two such texts.
std::optional<Password> PasswordTexts(const Request& request, std::size_t at) {
    Password password{};
    for (std::size_t half = 0; half < 2; ++half) {
        const std::size_t text = at + half * kHalfTextLength;
        if (request.Byte(text + 8) != 0) return std::nullopt;
        for (std::size_t i = 0; i < 8; ++i) {
            const auto digit = LowerHexDigit(request.Byte(text + i));
            if (!digit) return std::nullopt;
            password[half * 4 + i / 2] = static_cast<std::uint8_t>(password[half * 4 + i / 2] << 4 | *digit);
        }
    }
    return password;
}

Password PasswordBytes(const Request& request, std::size_t at) {
    Password password{};
    const auto bytes = request.Bytes(at, kPasswordLength);
    std::copy(bytes.begin(), bytes.end(), password.begin());
    return password;
}

bool SlotHolds(const KeyState& state, Slot slot, const Password& password) {
    const Bytes& passwords = state.Region(kEpromPasswords);
    return std::equal(password.begin(), password.end(), passwords.begin() + slot);
}

// A storage read or write as either library frames it.
struct StorageRequest {
    std::uint64_t address;
    std::size_t count;
    Password password;
    std::size_t data_byte;
};

// None when the report ends before the password does.
std::optional<StorageRequest> ParseStorageRequest(const Request& request) {
    constexpr std::size_t kBridgePasswordByte = 5;
    if (auto password = PasswordTexts(request, kBridgePasswordByte)) {
        return StorageRequest{LittleEndian16(request, 2), request.Byte(4), *password,
                              kBridgePasswordByte + kPairTextLength};
    }
    constexpr std::size_t kNativePasswordByte = 7;
    if (!Reaches(request, kNativePasswordByte + kPasswordLength)) return std::nullopt;
    return StorageRequest{LittleEndian32(request, 2), request.Byte(6), PasswordBytes(request, kNativePasswordByte),
                          kNativePasswordByte + kPasswordLength};
}

bool InStorage(const StorageRequest& storage) {
    return storage.address <= kEpromSize && storage.count <= kEpromSize - storage.address;
}

Bytes OpenKey(KeyState& state, const Request& request) {
    const Bytes& key_password = state.Region(kKeyPassword);
    const auto given = request.Bytes(kKeyPasswordByte, kPasswordLength);
    const auto rest = request.Bytes(kKeyPasswordByte + kPasswordLength, kBridgeKeyTail);
    const bool accepted = std::equal(given.begin(), given.end(), key_password.begin(), key_password.end()) &&
                          std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0; });
    if (!accepted) return StatusAnswer(kWrongPassword);
    state.Region(kKeyOpen)[0] = 1;
    return StatusAnswer(kDone);
}

Bytes CloseKey(KeyState& state, const Request&) {
    state.Region(kKeyOpen)[0] = 0;
    return StatusAnswer(kDone);
}

Bytes WriteEprom(KeyState& state, const Request& request) {
    const std::optional<StorageRequest> parsed = ParseStorageRequest(request);
    if (!parsed) return StatusAnswer(kCannotServe);
    const StorageRequest& storage = *parsed;
    const auto data = request.Bytes(storage.data_byte, storage.count);
    if (!InStorage(storage) || data.size() < storage.count) return StatusAnswer(kCannotServe);
    if (!SlotHolds(state, kWriteSlot, storage.password)) return StatusAnswer(kWrongPassword);
    std::copy(data.begin(), data.end(), state.Region(kEprom).begin() + static_cast<std::ptrdiff_t>(storage.address));
    return StatusAnswer(kDone);
}

Bytes ReadEprom(KeyState& state, const Request& request) {
    const std::optional<StorageRequest> parsed = ParseStorageRequest(request);
    if (!parsed || !InStorage(*parsed)) return StatusAnswer(kCannotServe);
    const StorageRequest& storage = *parsed;
    if (!SlotHolds(state, kReadSlot, storage.password) && !SlotHolds(state, kWriteSlot, storage.password)) {
        return StatusAnswer(kWrongPassword);
    }
    const Bytes& eprom = state.Region(kEprom);
    const auto from = eprom.begin() + static_cast<std::ptrdiff_t>(storage.address);
    return StatusAnswer(kDone, {from, from + static_cast<std::ptrdiff_t>(storage.count)});
}

Bytes SetEpromPassword(KeyState& state, const Request& request) {
    constexpr std::size_t kOldByte = 3;
    constexpr std::size_t kBridgeNewByte = kOldByte + kPairTextLength;
    std::optional<Password> old_password = PasswordTexts(request, kOldByte);
    std::optional<Password> new_password = PasswordTexts(request, kBridgeNewByte);
    if (!old_password || !new_password) {
        if (!Reaches(request, kOldByte + 2 * kPasswordLength)) return StatusAnswer(kCannotServe);
        old_password = PasswordBytes(request, kOldByte);
        new_password = PasswordBytes(request, kOldByte + kPasswordLength);
    }
    const std::uint8_t selector = request.Byte(2);
    if (selector > 1) return StatusAnswer(kCannotServe);
    const Slot slot = selector == 0 ? kReadSlot : kWriteSlot;
    if (!SlotHolds(state, slot, *old_password)) return StatusAnswer(kWrongPassword);
    std::copy(new_password->begin(), new_password->end(), state.Region(kEpromPasswords).begin() + slot);
    return StatusAnswer(kDone);
}

Bytes FactoryEpromPasswords() {
    Bytes passwords(2 * kPasswordLength);
    std::copy(kFactoryReadPassword.begin(), kFactoryReadPassword.end(), passwords.begin() + kReadSlot);
    std::copy(kFactoryWritePassword.begin(), kFactoryWritePassword.end(), passwords.begin() + kWriteSlot);
    return passwords;
}

}  // namespace

void RegisterKeySessionCommands(CommandTable& table) {
    table.AddRegion(kKeyPassword, Bytes(kFactoryKeyPassword.begin(), kFactoryKeyPassword.end()));
    table.AddRegion(kKeyOpen, Bytes(1, 0));
    table.AddRegion(kEprom, Bytes(kEpromSize, 0));
    table.AddRegion(kEpromPasswords, FactoryEpromPasswords());
    table.On(CmdOpenKey, OpenKey);
    table.On(CmdCloseKey, CloseKey);
    table.On(CmdWriteEprom, WriteEprom);
    table.On(CmdReadEprom, ReadEprom);
    table.On(CmdSetEpromPassword, SetEpromPassword);
}

}  // namespace k5sim
