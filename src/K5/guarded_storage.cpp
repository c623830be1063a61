// The key's second guarded storage: one request per call, each under a
// password pair. The key judges addresses and passwords and answers with its
// status word; the library checks only what one report can carry.
#include <algorithm>

#include "little_endian.h"
#include "memory_request.h"

namespace k5 {
namespace {

// Payload: address (4 bytes), count (1), password (8), then a write's data.
constexpr int kStorageHeaderLength = 13;
// A request report carries the command code and 255 payload bytes.
constexpr int kLargestStorageWrite = ReportSize - 2 - kStorageHeaderLength;

struct StorageRequest {
    unsigned char bytes[ReportSize - 2] = {};

    StorageRequest(int address, unsigned char count, const char* pw_high, const char* pw_low) {
        common::StoreLittleEndian32(static_cast<std::uint32_t>(address), bytes);
        bytes[4] = count;
        PasswordBytes password = PasswordFromPair(pw_high, pw_low);
        std::copy(password.begin(), password.end(), bytes + 5);
    }
};

constexpr unsigned char kReadPasswordSelector = 0;
constexpr unsigned char kWritePasswordSelector = 1;
constexpr int kSetPasswordLength = 1 + 2 * kPasswordLength;

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API int WriteEprom(const unsigned char* src, int address, unsigned char n, const char* pw_high,
                          const char* pw_low, const char* path) {
    using namespace k5;
    if (src == nullptr) return ErrArgument;
    // The key is told n, so a request cut to the report would store less than it says.
    if (n > kLargestStorageWrite) return ErrArgument;
    StorageRequest request(address, n, pw_high, pw_low);
    std::copy_n(src, n, request.bytes + kStorageHeaderLength);
    return GetBufCarryData(CmdWriteEprom, request.bytes, kStorageHeaderLength + n, nullptr, 0, path);
}

VEXLAN_API int ReadEprom(unsigned char* dst, int address, unsigned char n, const char* pw_high, const char* pw_low,
                         const char* path) {
    using namespace k5;
    if (dst == nullptr) return ErrArgument;
    StorageRequest request(address, n, pw_high, pw_low);
    return GetBufCarryData(CmdReadEprom, request.bytes, kStorageHeaderLength, dst, n, path);
}

VEXLAN_API int NT_SetPwd_28K(int selector, const char* high1, const char* low1, const char* high2,
                             const char* low2, const char* path) {
    using namespace k5;
    unsigned char request[kSetPasswordLength];
    request[0] = selector != 0 ? kWritePasswordSelector : kReadPasswordSelector;
    PasswordBytes old_password = PasswordFromPair(high1, low1);
    PasswordBytes new_password = PasswordFromPair(high2, low2);
    std::copy(old_password.begin(), old_password.end(), request + 1);
    std::copy(new_password.begin(), new_password.end(), request + 1 + kPasswordLength);
    return GetBufCarryData(CmdSetEpromPassword, request, kSetPasswordLength, nullptr, 0, path);
}

VEXLAN_API int NewSetReadPassword(const char* high1, const char* low1, const char* high2, const char* low2,
                                  const char* path) {
    return NT_SetPwd_28K(0, high1, low1, high2, low2, path);
}

VEXLAN_API int NewSetWritePassword(const char* high1, const char* low1, const char* high2, const char* low2,
                                   const char* path) {
    return NT_SetPwd_28K(1, high1, low1, high2, low2, path);
}

}  // extern "C"
