// The key session and the guarded storage: one builder per command, and
// the operations the Java methods call, each holding the lock as its
// sequence needs.
#include <cstring>

#include "k5.h"
#include "k5_pieces.h"

namespace {

using k5bridge::InPieces;
using k5bridge::PieceAddress;
using k5bridge::PutAddress;

constexpr int kFrameSize = 256;
// An answer begins with these two status bytes; data, if there is some, follows them.
constexpr int kStatusSize = 2;
constexpr int kKeyBytes = 16;
// Counted in characters: 16 hex digits fill 8 of the 16 key bytes, and the other 8 go out as
// zeros.
constexpr std::size_t kLongestKeyText = 16;
// With the 23 bytes before the data this makes 255, within the 256-byte frame.
constexpr std::uint32_t kStoragePiece = 232;
// Where a storage request's two password texts and its data begin.
constexpr int kPasswordsAt = 5;
// 5 + 2 * 9 = 23.
constexpr int kDataAt = kPasswordsAt + 2 * K5::kPasswordTextSize;

// The request head every storage read and write shares.
void PutStorageHead(unsigned char* request, std::uint8_t code, int address, std::uint8_t n, const char* pw_high,
                    const char* pw_low) {
    // Layout: code at 1, address at 2 and 3, count at 4, the high half at 5 to 13, the low half at
    // 14 to 22. Index 0 is left to the caller's zeroed buffer.
    request[1] = code;
    PutAddress(request + 2, address);
    request[4] = n;
    // A fixed 9 bytes are copied, with no look for a NUL, so both pointers must lead to full
    // password fields and not to short texts.
    std::memcpy(request + kPasswordsAt, pw_high, K5::kPasswordTextSize);
    std::memcpy(request + kPasswordsAt + K5::kPasswordTextSize, pw_low, K5::kPasswordTextSize);
}

// Both halves of one password in the form the requests carry. An operation builds it once, before
// the lock, and uses it for all its pieces.
struct PasswordTexts {
    PasswordTexts(const char* high, const char* low) {
        // The parameters hide the members of the same name: plain high is the caller's text,
        // this->high the field to fill.
        K5::MakePasswordText(high, this->high);
        K5::MakePasswordText(low, this->low);
    }
    char high[K5::kPasswordTextSize];
    char low[K5::kPasswordTextSize];
};

}  // namespace

// ---- command builders -------------------------------------------------------

int K5::CmdOpenKey(const char* password_hex, const char* path) const {
    unsigned char request[kFrameSize] = {0, ::CmdOpenKey};
    // At most 32 digits, so a text past 16 bytes never runs past the field.
    HexStringToByteArrayEx(password_hex, request + 2);
    unsigned char answer[kStatusSize] = {};
    // The length is 17 however short the text was: the code and the whole key field.
    return HanldetransferEx(request, 1 + kKeyBytes, answer, kStatusSize, path);
}

int K5::CmdWriteEprom(const unsigned char* src, int address, std::uint8_t n, const char* pw_high, const char* pw_low,
                      const char* path) const {
    // n can be as large as 255, and 23 + 255 would run past the 256-byte request.
    if (n > kStoragePiece) return ErrArgument;
    unsigned char request[kFrameSize] = {};
    PutStorageHead(request, ::CmdWriteEprom, address, n, pw_high, pw_low);
    std::memcpy(request + kDataAt, src, n);
    unsigned char answer[kStatusSize] = {};
    // Index 0 is not counted, hence the - 1: a full piece of 232 bytes gives 254.
    return HanldetransferEx(request, kDataAt - 1 + n, answer, kStatusSize, path);
}

int K5::CmdReadEprom(unsigned char* dst, int address, std::uint8_t n, const char* pw_high, const char* pw_low,
                     const char* path) const {
    if (n > kStoragePiece) return ErrArgument;
    unsigned char request[kFrameSize] = {};
    PutStorageHead(request, ::CmdReadEprom, address, n, pw_high, pw_low);
    unsigned char answer[kFrameSize] = {};
    // The request is the head alone, 22 bytes; the answer is the status and n data bytes.
    const int result = HanldetransferEx(request, kDataAt - 1, answer, n + kStatusSize, path);
    std::memcpy(dst, answer + kStatusSize, n);
    return result;
}

int K5::CmdSetEpromPassword(int selector, const char* high1, const char* low1, const char* high2, const char* low2,
                            const char* path) const {
    unsigned char request[kFrameSize] = {0, ::CmdSetEpromPassword, selector != 0};
    const char* texts[] = {high1, low1, high2, low2};
    // The four texts start at 3, 12, 21 and 30 and end at index 38, which matches the length 2 + 4
    // * 9 = 38 below.
    for (int i = 0; i < 4; ++i) std::memcpy(request + 3 + i * kPasswordTextSize, texts[i], kPasswordTextSize);
    unsigned char answer[kStatusSize] = {};
    return HanldetransferEx(request, 2 + 4 * kPasswordTextSize, answer, kStatusSize, path);
}

// ---- operations -------------------------------------------------------------

int K5::OpenKey(const char* password_hex, const char* path) const {
    if (password_hex == nullptr) return ErrArgument;
    // strnlen stops at 17 characters, enough to know that the text is too long without reading the
    // rest.
    if (strnlen(password_hex, kLongestKeyText + 1) > kLongestKeyText) return ErrKeyTooLong;
    return Locked([&] { return CmdOpenKey(password_hex, path); });
}

int K5::CloseKey(const char* path) const {
    // An array cannot have zero elements, so one unused byte stands in; the count of 0 asks for no
    // data.
    unsigned char none[1];
    return GetBufNoCarry(::CmdCloseKey, none, 0, path);
}

int K5::FindK5(int index, const char* password_hex, char* path) const {
    for (int j = 0, opened = 0;; ++j) {
        if (const int found = FindPort(j, path); found != ErrNone) {
            // A lock refused at this step leaves the path of a key passed
            // over before, one that did not open.
            *path = '\0';
            return found;
        }
        const int accepted = OpenKey(password_hex, path);
        CloseKey(path);
        if (accepted != ErrNone) continue;
        if (opened == index) return ErrNone;
        ++opened;
    }
}

int K5::WriteEprom(const unsigned char* src, int address, std::uint32_t count, const char* pw_high,
                   const char* pw_low, const char* path) const {
    const PasswordTexts passwords(pw_high, pw_low);
    return Locked([&] {
        // 500 bytes go as 232, 232 and 36. A failure stops the loop with the earlier pieces
        // already written; a count of 0 sends nothing and gives ErrNone.
        return InPieces(count, kStoragePiece, [&](std::uint32_t offset, std::uint8_t n) {
            return CmdWriteEprom(src + offset, PieceAddress(address, offset), n, passwords.high, passwords.low, path);
        });
    });
}

int K5::ReadEprom(unsigned char* dst, int address, std::uint32_t count, const char* pw_high, const char* pw_low,
                  const char* path) const {
    const PasswordTexts passwords(pw_high, pw_low);
    return Locked([&] {
        return InPieces(count, kStoragePiece, [&](std::uint32_t offset, std::uint8_t n) {
            // Addresses wrap at 16 bits: from 0xFF80 the second piece is read at 0x0068. The piece
            // that fails still overwrites its part of dst, while later parts stay untouched.
            return CmdReadEprom(dst + offset, PieceAddress(address, offset), n, passwords.high, passwords.low, path);
        });
    });
}

int K5::SetEpromPassword(int selector, const char* high1, const char* low1, const char* high2, const char* low2,
                         const char* path) const {
    const PasswordTexts old_password(high1, low1);
    const PasswordTexts new_password(high2, low2);
    return Locked([&] {
        return CmdSetEpromPassword(selector, old_password.high, old_password.low, new_password.high,
                                   new_password.low, path);
    });
}

int K5::NewSetReadPassword(const char* high1, const char* low1, const char* high2, const char* low2,
                           const char* path) const {
    return SetEpromPassword(0, high1, low1, high2, low2, path);
}

int K5::NewSetWritePassword(const char* high1, const char* low1, const char* high2, const char* low2,
                            const char* path) const {
    return SetEpromPassword(1, high1, low1, high2, low2, path);
}
