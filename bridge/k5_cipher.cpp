// The key's block cipher: loading its key in two halves, single blocks, and
// texts enciphered block by block.
#include <algorithm>
#include <cstring>
#include <vector>

#include "k5.h"

namespace {

constexpr int kBlock = 8;
constexpr int kKeyLength = 16;
// CalBlock expects this value in the answer byte right behind the block, at index 8.
constexpr unsigned char kCalDoneMarker = 0x55;
// The halves in the order they are loaded: key bytes 8..15 first.
constexpr std::uint8_t kHighHalf = 0;
constexpr std::uint8_t kLowHalf = 1;

}  // namespace

// ---- command builders ---------------------------------------------------------

int K5::CalBlock(std::uint8_t cmd, const unsigned char* in, unsigned char* out, const char* path) const {
    // Byte 0 stays zero because the transport keeps that place for the report id, and the length
    // passed on leaves it out: one command byte and 8 block bytes make 9 of these 10.
    unsigned char request[2 + kBlock] = {0, cmd};
    std::memcpy(request + 2, in, kBlock);
    unsigned char answer[kBlock + 2] = {};
    const int result = OpenAndTransfer(request, 1 + kBlock, answer, sizeof answer, path);
    if (result != ErrNone) return result;
    // The input already went into the request, so in and out may be one buffer. The copy comes
    // before the marker test, so a caller that gets ErrArgument finds out overwritten, while a
    // failed exchange has returned above with out unchanged.
    std::memcpy(out, answer, kBlock);
    return answer[kBlock] == kCalDoneMarker ? ErrNone : ErrArgument;
}

int K5::CmdCal(const unsigned char* in, unsigned char* out, const char* path) const {
    return CalBlock(::CmdCal, in, out, path);
}

int K5::CmdCalNew(const unsigned char* in, unsigned char* out, const char* path) const {
    return CalBlock(::CmdCalNew, in, out, path);
}

namespace {

// Shared by both key-loading commands. The request is a zero byte, the command, the selector, 8
// key bytes and a closing zero; the length handed over is 11, those 12 bytes without byte 0.
int SetKeyHalf(const K5& k5, std::uint8_t cmd, const unsigned char* half, std::uint8_t selector, const char* path) {
    // Handed with one zero byte after the key bytes, as the layout counts it.
    unsigned char request[4 + kBlock] = {0, cmd, selector};
    std::memcpy(request + 3, half, kBlock);
    unsigned char answer[3] = {};
    const int result = k5.OpenAndTransfer(request, 3 + kBlock, answer, sizeof answer, path);
    if (result != ErrNone) return result;
    // A half counts as taken only when the first answer byte is zero.
    return answer[0] == 0 ? ErrNone : ErrArgument;
}

}  // namespace

int K5::CmdSetCalKey(const unsigned char* half, std::uint8_t selector, const char* path) const {
    return SetKeyHalf(*this, ::CmdSetCalKey, half, selector, path);
}

int K5::CmdSetCalKeyNew(const unsigned char* half, std::uint8_t selector, const char* path) const {
    return SetKeyHalf(*this, ::CmdSetCalKeyNew, half, selector, path);
}

// ---- operations ---------------------------------------------------------------

int K5::Cal(const unsigned char* in, unsigned char* out, const char* path) const {
    return Locked([&] { return CmdCal(in, out, path); });
}

int K5::Cal_New(const unsigned char* in, unsigned char* out, const char* path) const {
    return Locked([&] { return CmdCalNew(in, out, path); });
}

int K5::LoadCalKey(bool new_codes, const char* key_text, const char* path) const {
    unsigned char key[kKeyLength];
    MakeTeaKey(key_text, key);
    const auto set_half = [&](const unsigned char* half, std::uint8_t selector) {
        return new_codes ? CmdSetCalKeyNew(half, selector, path) : CmdSetCalKey(half, selector, path);
    };
    // If each half took the lock by itself, another holder could load a half of its own in between
    // and leave the key mixed from two texts.
    return Locked([&] {
        const int high = set_half(key + kBlock, kHighHalf);
        if (high != ErrNone) return high;
        return set_half(key, kLowHalf);
    });
}

int K5::SetCal_2(const char* key_text, const char* path) const { return LoadCalKey(false, key_text, path); }

int K5::SetCal_New(const char* key_text, const char* path) const { return LoadCalKey(true, key_text, path); }

int K5::EncipherText(bool new_codes, const char* text, char* out_hex, const char* path) const {
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    // The NUL is enciphered along with the text: 7 characters fill one block exactly, while 8
    // characters make 9 bytes, one block and a plain zero byte after it.
    std::vector<unsigned char> blocks(std::max<std::size_t>(length + 1, kBlock), 0);
    if (length > 0) std::memcpy(blocks.data(), text, length);
    for (std::size_t offset = 0; offset + kBlock <= blocks.size(); offset += kBlock) {
        unsigned char* block = blocks.data() + offset;
        // Each block is replaced in place, and no result feeds into the next block. The lock is
        // free between two calls unless this thread already holds it, so another holder may use
        // the key in the middle of a text.
        const int result = new_codes ? Cal_New(block, block, path) : Cal(block, block, path);
        if (result != ErrNone) return result;
    }
    ByteArrayToHexString(blocks.data(), out_hex, static_cast<int>(blocks.size()));
    return ErrNone;
}

int K5::EncString(const char* text, char* out_hex, const char* path) const {
    return EncipherText(false, text, out_hex, path);
}

int K5::EncString_New(const char* text, char* out_hex, const char* path) const {
    return EncipherText(true, text, out_hex, path);
}
