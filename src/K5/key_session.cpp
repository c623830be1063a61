// Key open and close: the key keeps the session itself, so both are single
// exchanges and the library tracks nothing between them.
#include <cstring>

#include "hex_text.h"
#include "vexlan.h"

namespace k5 {
namespace {

constexpr std::size_t kLongestKeyPassword = 16;
constexpr int kKeyPasswordLength = 8;

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API int NT_OpenKey(const char* password_hex, const char* path) {
    using namespace k5;
    if (password_hex == nullptr) return ErrArgument;
    std::size_t length = strnlen(password_hex, kLongestKeyPassword + 1);
    if (length > kLongestKeyPassword) return ErrKeyTooLong;
    unsigned char password[kKeyPasswordLength] = {};
    DigitPairsToBytes(password_hex, length, password);
    return GetBufCarryData(CmdOpenKey, password, kKeyPasswordLength, nullptr, 0, path);
}

VEXLAN_API int OpenKey(const char* password_hex, const char* path) { return NT_OpenKey(password_hex, path); }

VEXLAN_API int CloseKey(const char* path) { return GetBufNoCarry(CmdCloseKey, nullptr, 0, path); }

}  // extern "C"
