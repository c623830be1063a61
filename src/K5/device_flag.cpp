// The device flag: one byte in the key, set or cleared under the memory's
// write password and read without one. The library never acts on it.
#include "memory_request.h"

namespace k5 {
namespace {

constexpr unsigned char kDisableFlagOn = 0xE5;
constexpr unsigned char kDisableFlagOff = 0x00;
// The flag is written like one byte of a block write at address 0.
constexpr int kFlagAddress = 0;

constexpr GuardedWrite kSetDisableFlag{CmdSetDisableFlag, 3};

constexpr int kGetFlagRequestLength = 1;
constexpr int kGetFlagAnswerLength = 2;

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API int NT_SetDisableFlag(unsigned char flag, const unsigned char* password, const char* path) {
    using namespace k5;
    if (password == nullptr || path == nullptr) return ErrArgument;
    return SendGuardedWrite(kSetDisableFlag, kFlagAddress, {&flag, 1}, password, path);
}

VEXLAN_API int SetDisableFlag(int enable, const char* pw_high, const char* pw_low, const char* path) {
    using namespace k5;
    PasswordBytes password = PasswordFromPair(pw_high, pw_low);
    return NT_SetDisableFlag(enable != 0 ? kDisableFlagOn : kDisableFlagOff, password.data(), path);
}

VEXLAN_API int NT_GetDisableFlag(uint32_t* flag, const char* path) {
    using namespace k5;
    if (flag == nullptr) return ErrArgument;
    // Cleared first, so after any failure the flag reads as not set.
    *flag = 0;
    unsigned char request[1 + kGetFlagRequestLength] = {0, CmdGetDisableFlag};
    unsigned char answer[kGetFlagAnswerLength] = {};
    int result = Hanldetransfe(path, request, kGetFlagRequestLength, answer, kGetFlagAnswerLength, ReportSize);
    if (result != ErrNone) return result;
    // A refused read shares the write-refusal code with the set command.
    if (answer[0] != 0) return ErrWriteRefused;
    *flag = answer[1] == kDisableFlagOn ? 1 : 0;
    return ErrNone;
}

VEXLAN_API int GetDisableFlag(uint32_t* flag, const char* path) { return NT_GetDisableFlag(flag, path); }

}  // extern "C"
