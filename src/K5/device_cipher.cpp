// The key's block cipher: its 16-byte key loaded in two halves, blocks
// enciphered one exchange each, and whole texts in the layout the software
// TEA shares. The key has two command pairs for it; the _New exports differ
// from the others only in the pair they send.
#include <cstring>

#include "export_guard.h"
#include "plain_request.h"
#include "tea.h"

namespace k5 {
namespace {

struct CipherCommands {
    unsigned char encipher;
    unsigned char load_key;
};
constexpr CipherCommands kCipher{CmdCal, CmdSetCalKey};
constexpr CipherCommands kCipherNew{CmdCalNew, CmdSetCalKeyNew};

constexpr int kHalfSize = 8;
// The first request carries key bytes 8..15, the second bytes 0..7.
constexpr unsigned char kHighHalf = 0;
constexpr unsigned char kLowHalf = 1;

constexpr int kEncipherAnswerLength = 10;
constexpr int kLoadAnswerLength = 3;
constexpr int kMarkerByte = 8;
constexpr unsigned char kCalDoneMarker = 0x55;

int EncipherBlock(const CipherCommands& commands, const unsigned char* in, unsigned char* out, const char* path) {
    if (in == nullptr || out == nullptr || path == nullptr) return ErrArgument;
    // Built before out is written, so in and out may be the same block.
    const PlainRequest request = PlainRequest(commands.encipher).Add({in, kTeaBlockSize});
    unsigned char answer[ReportSize] = {};
    if (int result = request.Exchange(answer, kEncipherAnswerLength, path); result != ErrNone) return result;
    std::memcpy(out, answer, kTeaBlockSize);
    return answer[kMarkerByte] == kCalDoneMarker ? ErrNone : ErrArgument;
}

int LoadHalf(const CipherCommands& commands, const unsigned char* half, unsigned char selector, const char* path) {
    if (half == nullptr || path == nullptr) return ErrArgument;
    // The layout hands one zero byte after the half.
    const PlainRequest request = PlainRequest(commands.load_key).Add(selector).Add({half, kHalfSize}).Add(0);
    unsigned char answer[ReportSize] = {};
    if (int result = request.Exchange(answer, kLoadAnswerLength, path); result != ErrNone) return result;
    return answer[0] == 0 ? ErrNone : ErrArgument;
}

// A refused or failed first half ends the load; the second is never sent.
int LoadKey(const CipherCommands& commands, const char* key_text, const char* path) {
    const TeaKey key = TeaKeyFromText(key_text);
    if (int result = LoadHalf(commands, key.data() + kHalfSize, kHighHalf, path); result != ErrNone) return result;
    return LoadHalf(commands, key.data(), kLowHalf, path);
}

// Each block is an exchange of its own; the first failure ends the text and
// leaves out_hex as it was.
int EncipherText(const CipherCommands& commands, const char* text, char* out_hex, const char* path) {
    if (text == nullptr || out_hex == nullptr) return ErrArgument;
    BlockText blocks(text);
    const int result = blocks.ForEachWholeBlock(
        [&commands, path](unsigned char* block) { return EncipherBlock(commands, block, block, path); });
    if (result != ErrNone) return result;
    blocks.WriteHexText(out_hex);
    return ErrNone;
}

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API int NT_Cal(const unsigned char* in, unsigned char* out, const char* path) {
    return k5::EncipherBlock(k5::kCipher, in, out, path);
}

VEXLAN_API int NT_Cal_New(const unsigned char* in, unsigned char* out, const char* path) {
    return k5::EncipherBlock(k5::kCipherNew, in, out, path);
}

VEXLAN_API int Cal(const unsigned char* in, unsigned char* out, const char* path) { return NT_Cal(in, out, path); }

VEXLAN_API int Cal_New(const unsigned char* in, unsigned char* out, const char* path) {
    return NT_Cal_New(in, out, path);
}

VEXLAN_API int NT_SetCal_2(const unsigned char* half, unsigned char selector, const char* path) {
    return k5::LoadHalf(k5::kCipher, half, selector, path);
}

VEXLAN_API int NT_SetCal_New(const unsigned char* half, unsigned char selector, const char* path) {
    return k5::LoadHalf(k5::kCipherNew, half, selector, path);
}

VEXLAN_API int SetCal_2(const char* key_text, const char* path) { return k5::LoadKey(k5::kCipher, key_text, path); }

VEXLAN_API int SetCal_New(const char* key_text, const char* path) {
    return k5::LoadKey(k5::kCipherNew, key_text, path);
}

// Without memory for the copy of the text nothing is sent: ErrOpen.
VEXLAN_API int EncString(const char* text, char* out_hex, const char* path) {
    return k5::GuardedExport(ErrOpen, [=] { return k5::EncipherText(k5::kCipher, text, out_hex, path); });
}

VEXLAN_API int EncString_New(const char* text, char* out_hex, const char* path) {
    return k5::GuardedExport(ErrOpen, [=] { return k5::EncipherText(k5::kCipherNew, text, out_hex, path); });
}

}  // extern "C"
