// The calculation area: 2048 bytes the host writes and never reads back,
// password-guarded like user memory.
#include "memory_request.h"

namespace k5 {
namespace {

constexpr int kLastCalByte = 2047;
constexpr int kLargestCalWrite = 8;
constexpr int kSetCalAddress = 2024;

constexpr GuardedWrite kWriteCalArea{CmdWriteCalArea, 1};

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API int Q_SetCal(const unsigned char* in, int16_t address, int16_t length, const unsigned char* password,
                        const char* path) {
    using namespace k5;
    if (path == nullptr || in == nullptr || password == nullptr) return ErrArgument;
    if (length < 0 || length > kLargestCalWrite) return ErrLengthRange;
    if (address < 0 || address + length - 1 > kLastCalByte) return ErrAddressRange;
    return SendGuardedWrite(kWriteCalArea, address, {in, static_cast<std::size_t>(length)}, password, path);
}

VEXLAN_API int SetCal(const char* pw_high, const char* pw_low, const char* new_high, const char* new_low,
                      const char* path) {
    using namespace k5;
    PasswordBytes password = PasswordFromPair(pw_high, pw_low);
    // The value is formed from its two hex texts the way a password is.
    PasswordBytes value = PasswordFromPair(new_high, new_low);
    return Q_SetCal(value.data(), kSetCalAddress, kLargestCalWrite, password.data(), path);
}

}  // extern "C"
