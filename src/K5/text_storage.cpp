// Texts in user memory. The key keeps no length and no terminator: a text's
// bytes go in without their NUL and the reader names how many to take back.
#include <cstdint>
#include <cstring>

#include "user_memory.h"

namespace k5 {
namespace {

// One byte short of the other user-area forms: a text ends at byte 494.
bool TextFits(int address, std::int64_t length) { return address + length <= kLastUserByte; }

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API int QWriteString(const char* text, int16_t address, const char* pw_high, const char* pw_low,
                            const char* path) {
    using namespace k5;
    if (text == nullptr) return ErrArgument;
    std::size_t length = std::strlen(text);
    if (length == 0) return ErrNone;
    if (!TextFits(address, static_cast<std::int64_t>(length))) return ErrStringRange;
    // Pieces follow the text, not the memory, so one may cross a multiple of 8.
    return WriteInPieces(reinterpret_cast<const unsigned char*>(text), address, static_cast<int>(length),
                         kWritePiece, PasswordFromPair(pw_high, pw_low), path);
}

VEXLAN_API int QReadString(unsigned char* out, int16_t address, int length, const char* pw_high,
                           const char* pw_low, const char* path) {
    using namespace k5;
    if (length < 0) return ErrStringRange;
    if (length == 0) return ErrNone;
    if (!TextFits(address, length)) return ErrStringRange;
    return ReadInPieces(out, address, length, PasswordFromPair(pw_high, pw_low), path);
}

}  // extern "C"
