// Identity, versions, reset and the two device settings: each raw export is
// one plain exchange, and the text forms call the raw ones.
#include <cstdint>
#include <cstring>

#include "hex_text.h"
#include "plain_request.h"

namespace k5 {
namespace {

constexpr int kKeyIdSize = 8;
constexpr int kChipIdSize = 16;
constexpr int kProduceRecordSize = 8;
// Only as many digits as the ID has bytes are read from its text.
constexpr std::size_t kKeyIdDigits = 2 * kKeyIdSize;

constexpr unsigned char kChipIdDone = 0x20;
constexpr unsigned char kSettingOn = 0x00;
constexpr unsigned char kSettingOff = 0xFF;
// Function-version status bytes become results below every named code.
constexpr int kFunctionStatusBias = 256;

// A command whose only answer is a status byte, 0 when the key did it.
int RefusableCommand(const PlainRequest& request, const char* path) {
    unsigned char answer[ReportSize] = {};
    if (int result = request.Exchange(answer, 1, path); result != ErrNone) return result;
    return answer[0] == 0 ? ErrNone : ErrArgument;
}

// The version commands: the code alone, one byte back and no status.
int ReadVersionByte(unsigned char command, uint32_t* version, const char* path) {
    unsigned char answer[ReportSize] = {};
    if (int result = PlainRequest(command).Exchange(answer, 1, path); result != ErrNone) return result;
    *version = answer[0];
    return ErrNone;
}

std::uint32_t BigEndian32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API int NT_GetVersion(uint32_t* version, const char* path) {
    using namespace k5;
    if (version == nullptr || path == nullptr) return ErrVersionArgument;
    return ReadVersionByte(CmdGetVersion, version, path);
}

VEXLAN_API int NT_GetIDVersion(uint32_t* version, const char* path) { return NT_GetVersion(version, path); }

VEXLAN_API int F_GetVerEx(uint32_t* version, const char* path) {
    using namespace k5;
    if (version == nullptr || path == nullptr) return ErrArgument;
    return ReadVersionByte(CmdGetVersionEx, version, path);
}

VEXLAN_API int NT_GetVersionEx(uint32_t* version, const char* path) { return F_GetVerEx(version, path); }

VEXLAN_API int NT_GetFunctionVersion(uint32_t* version, const char* path) {
    using namespace k5;
    if (version == nullptr || path == nullptr) return ErrArgument;
    unsigned char answer[ReportSize] = {};
    if (int result = PlainRequest(CmdGetFunctionVersion).Exchange(answer, 2, path); result != ErrNone) return result;
    // The key gives its version with a refusal too, and callers get both.
    *version = answer[1];
    return answer[0] == 0 ? ErrNone : answer[0] - kFunctionStatusBias;
}

VEXLAN_API int GetFuncVer(uint32_t* version, const char* path) { return NT_GetFunctionVersion(version, path); }

VEXLAN_API int GetID(int32_t* id1, int32_t* id2, const char* path) {
    using namespace k5;
    if (id1 == nullptr || id2 == nullptr || path == nullptr) return ErrArgument;
    unsigned char answer[ReportSize] = {};
    if (int result = PlainRequest(CmdGetID).Exchange(answer, kKeyIdSize, path); result != ErrNone) return result;
    *id1 = static_cast<int32_t>(BigEndian32(answer));
    *id2 = static_cast<int32_t>(BigEndian32(answer + 4));
    return ErrNone;
}

VEXLAN_API int NT_SetID(const unsigned char* id, const char* path) {
    using namespace k5;
    if (id == nullptr || path == nullptr) return ErrArgument;
    return RefusableCommand(PlainRequest(CmdSetID).Add({id, kKeyIdSize}), path);
}

VEXLAN_API int SetID(const char* id_hex, const char* path) {
    using namespace k5;
    if (id_hex == nullptr) return ErrArgument;
    unsigned char id[kKeyIdSize] = {};
    // An ID text may fill its 16 characters with no NUL after them.
    DigitPairsToBytes(id_hex, strnlen(id_hex, kKeyIdDigits), id);
    return NT_SetID(id, path);
}

VEXLAN_API int NT_GetChipID(unsigned char* chip_id, const char* path) {
    using namespace k5;
    if (chip_id == nullptr || path == nullptr) return ErrArgument;
    unsigned char answer[ReportSize] = {};
    const int result = PlainRequest(CmdGetChipID).Add(0).Exchange(answer, 1 + kChipIdSize, path);
    if (result != ErrNone) return result;
    if (answer[0] != kChipIdDone) return ErrSM2Status;
    std::memcpy(chip_id, answer + 1, kChipIdSize);
    return ErrNone;
}

VEXLAN_API int GetChipID(char* out, const char* path) {
    using namespace k5;
    if (out == nullptr) return ErrArgument;
    unsigned char chip_id[kChipIdSize] = {};
    const int result = NT_GetChipID(chip_id, path);
    WriteHexText(out, chip_id, kChipIdSize);
    return result;
}

VEXLAN_API int NT_GetProduceDate(unsigned char* record, const char* path) {
    using namespace k5;
    if (record == nullptr || path == nullptr) return ErrArgument;
    return PlainRequest(CmdGetProduceDate).Exchange(record, kProduceRecordSize, path);
}

VEXLAN_API int GetProduceDate(char* out, const char* path) {
    using namespace k5;
    if (out == nullptr) return ErrArgument;
    unsigned char record[kProduceRecordSize + 1] = {};
    if (int result = NT_GetProduceDate(record, path); result != ErrNone) return result;
    WriteHexText(out, record, kProduceRecordSize);
    return ErrNone;
}

VEXLAN_API int NT_ReSet(const char* path) {
    using namespace k5;
    if (path == nullptr) return ErrArgument;
    return RefusableCommand(PlainRequest(CmdReset).Add(0), path);
}

VEXLAN_API int ReSet(const char* path) { return NT_ReSet(path); }

VEXLAN_API int Sub_SetOnly(int enable, unsigned char cmd, const char* path) {
    using namespace k5;
    if (path == nullptr) return ErrArgument;
    return RefusableCommand(PlainRequest(cmd).Add(enable != 0 ? kSettingOn : kSettingOff).Add(0), path);
}

VEXLAN_API int NT_SetHidOnly(int enable, const char* path) { return Sub_SetOnly(enable, CmdSetHidOnly, path); }

VEXLAN_API int SetHidOnly(int enable, const char* path) { return NT_SetHidOnly(enable, path); }

// The mass-storage function can only be made read-only from here.
VEXLAN_API int NT_SetUReadOnly(const char* path) { return Sub_SetOnly(1, CmdSetUReadOnly, path); }

VEXLAN_API int SetUReadOnly(const char* path) { return NT_SetUReadOnly(path); }

}  // extern "C"
