// The key's identity, versions, reset and settings: one builder per command,
// and the operations the Java methods call, each under the lock.
#include <cstring>

#include "k5.h"

namespace {

// The flag byte of the setting commands.
constexpr std::uint8_t kSettingOn = 0x00;
constexpr std::uint8_t kSettingOff = 0xFF;
// The status a chip-ID answer carries when the key gave its ID.
constexpr std::uint8_t kChipIdDone = 0x20;

// The ID is two 32-bit words for CmdGetID and up to 16 hex digits for SetID.
constexpr int kIdLength = 8;
constexpr int kChipIdLength = 16;
constexpr int kProduceRecordLength = 8;

// Each of the three high bytes is widened to 32 unsigned bits before its shift; as a plain int, a
// first byte of 0x80 or more would be shifted into the sign bit. Bytes 12 34 56 78 (hex) give
// 0x12345678.
std::uint32_t BigEndianWord(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

}  // namespace

// ---- command builders -------------------------------------------------------

namespace {

// A command of its code alone whose answer's first byte is a version.
int ReadVersionByte(const K5& k5, std::uint8_t cmd, std::uint32_t* version, const char* path) {
    // Index 0 stays zero and the code sits at index 1. The length passed to OpenAndTransfer leaves
    // index 0 out, so it is 1 for this 2-byte array; the other builders count the same way.
    const unsigned char request[2] = {0, cmd};
    unsigned char answer[1] = {};
    const int result = k5.OpenAndTransfer(request, 1, answer, 1, path);
    if (result == ErrNone) *version = answer[0];
    return result;
}

// A request whose answer is one status byte, 0 when the key did it.
int StatusCommand(const K5& k5, const unsigned char* request, int reqlen, const char* path) {
    unsigned char answer[1] = {};
    // The exchange's own failure has to be returned before the status is looked at: the answer
    // starts as zero, and zero would read as success.
    const int result = k5.OpenAndTransfer(request, reqlen, answer, 1, path);
    if (result != ErrNone) return result;
    // Every nonzero status becomes ErrArgument, so callers cannot tell one refusal of the key from
    // another.
    return answer[0] == 0 ? ErrNone : ErrArgument;
}

}  // namespace

int K5::CmdGetVersion(std::uint32_t* version, const char* path) const {
    // The leading :: picks the command code; inside the class the plain name means this method.
    return ReadVersionByte(*this, ::CmdGetVersion, version, path);
}

int K5::CmdGetVersionEx(std::uint32_t* version, const char* path) const {
    return ReadVersionByte(*this, ::CmdGetVersionEx, version, path);
}

int K5::CmdGetFunctionVersion(std::uint32_t* version, const char* path) const {
    const unsigned char request[2] = {0, ::CmdGetFunctionVersion};
    unsigned char answer[2] = {};
    // The answer is a status byte followed by the version byte.
    const int result = OpenAndTransfer(request, 1, answer, 2, path);
    if (result != ErrNone) return result;
    *version = answer[1];
    // Status 0x01 gives -255 and 0xFF gives -1, so a refusal is always negative and keeps the
    // key's status readable.
    return answer[0] == 0 ? ErrNone : answer[0] - 256;
}

int K5::CmdGetID(std::uint32_t* id1, std::uint32_t* id2, const char* path) const {
    const unsigned char request[2] = {0, ::CmdGetID};
    unsigned char answer[kIdLength] = {};
    const int result = OpenAndTransfer(request, 1, answer, kIdLength, path);
    // Leaving here keeps both words as they were, so the caller never gets one new word beside an
    // old one. On success, bytes 01 to 08 give id1 0x01020304 and id2 0x05060708.
    if (result != ErrNone) return result;
    *id1 = BigEndianWord(answer);
    *id2 = BigEndianWord(answer + 4);
    return ErrNone;
}

int K5::CmdSetID(const unsigned char* id, const char* path) const {
    unsigned char request[2 + kIdLength] = {0, ::CmdSetID};
    std::memcpy(request + 2, id, kIdLength);
    // Nine bytes count: the code and the 8 ID bytes.
    return StatusCommand(*this, request, 1 + kIdLength, path);
}

int K5::CmdGetChipID(unsigned char* chip_id, const char* path) const {
    // The code alone: the bridge hands no second request byte.
    const unsigned char request[2] = {0, ::CmdGetChipID};
    // One status byte, then the 16 ID bytes: 17 in all, which sizeof passes on as the answer
    // length.
    unsigned char answer[1 + kChipIdLength] = {};
    const int result = OpenAndTransfer(request, 1, answer, sizeof answer, path);
    if (result != ErrNone) return result;
    if (answer[0] != kChipIdDone) return ErrSM2Status;
    std::memcpy(chip_id, answer + 1, kChipIdLength);
    return ErrNone;
}

int K5::CmdGetProduceDate(unsigned char* record, const char* path) const {
    const unsigned char request[2] = {0, ::CmdGetProduceDate};
    unsigned char answer[kProduceRecordLength] = {};
    // This answer has no status byte: all 8 bytes are the record, and only the exchange's result
    // can report a failure.
    const int result = OpenAndTransfer(request, 1, answer, kProduceRecordLength, path);
    if (result == ErrNone) std::memcpy(record, answer, kProduceRecordLength);
    return result;
}

int K5::CmdReset(const char* path) const {
    // The length of 2 used below covers the code and the zero byte after it.
    const unsigned char request[3] = {0, ::CmdReset, 0};
    return StatusCommand(*this, request, 2, path);
}

int K5::Sub_SetOnly(int enable, std::uint8_t cmd, const char* path) const {
    // The length of 3 covers the code, the flag and one zero byte.
    const unsigned char request[4] = {0, cmd, enable != 0 ? kSettingOn : kSettingOff, 0};
    return StatusCommand(*this, request, 3, path);
}

int K5::CmdSetHidOnly(int enable, const char* path) const { return Sub_SetOnly(enable, ::CmdSetHidOnly, path); }

// There is no way to pass "off" here: the fixed 1 goes out as flag byte 0x00.
int K5::CmdSetUReadOnly(const char* path) const { return Sub_SetOnly(1, ::CmdSetUReadOnly, path); }

// ---- operations -------------------------------------------------------------

int K5::NT_GetVersion(std::uint32_t* version, const char* path) const {
    // The builder takes no lock, so it runs inside Locked, and its result becomes the operation's.
    // The other operations follow this pattern.
    return Locked([&] { return CmdGetVersion(version, path); });
}

int K5::NT_GetVersionEx(std::uint32_t* version, const char* path) const {
    return Locked([&] { return CmdGetVersionEx(version, path); });
}

int K5::GetFuncVer(std::uint32_t* version, const char* path) const {
    return Locked([&] { return CmdGetFunctionVersion(version, path); });
}

int K5::GetID(std::uint32_t* id1, std::uint32_t* id2, const char* path) const {
    return Locked([&] { return CmdGetID(id1, id2, path); });
}

int K5::ReSet(const char* path) const {
    return Locked([&] { return CmdReset(path); });
}

int K5::SetID(const char* id_hex, const char* path) const {
    // Up to 16 digits, so that the conversion never writes past the 8 bytes.
    char digits[2 * kIdLength + 1] = {};
    // strncpy adds no NUL when it copies the full 16 characters; the 17th byte of digits, zero
    // from the start, ends the text.
    if (id_hex != nullptr) std::strncpy(digits, id_hex, 2 * kIdLength);
    // A short text leaves the rest at zero: "123" fills two bytes and six stay 0.
    unsigned char id[kIdLength] = {};
    HexStringToByteArray(digits, id);
    // The text is converted before this point, so the lock is held for the exchange alone.
    return Locked([&] { return CmdSetID(id, path); });
}

int K5::GetChipID(char* out, const char* path) const {
    unsigned char chip_id[kChipIdLength] = {};
    const int result = Locked([&] { return CmdGetChipID(chip_id, path); });
    // Clears 33 bytes, so the byte after the 32 digits is already the NUL.
    std::memset(out, 0, 2 * kChipIdLength + 1);
    ByteArrayToHexString(chip_id, out, kChipIdLength);
    return result;
}

int K5::GetProduceDate(char* out, const char* path) const {
    unsigned char record[kProduceRecordLength] = {};
    // After a failure record is still all zeros and out becomes sixteen '0' characters; only the
    // result tells that from a real record of zeros.
    const int result = Locked([&] { return CmdGetProduceDate(record, path); });
    ByteArrayToHexString(record, out, kProduceRecordLength);
    return result;
}

int K5::SetHidOnly(int enable, const char* path) const {
    return Locked([&] { return CmdSetHidOnly(enable, path); });
}

int K5::SetUReadOnly(const char* path) const {
    return Locked([&] { return CmdSetUReadOnly(path); });
}
