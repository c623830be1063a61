// TEA on the host, and the text layout that the key's own block cipher
// shares with it, so that a text enciphered on the key and one enciphered
// here under the same key give the same hex text.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "tea_rounds.h"

namespace k5 {

using common::kTeaBlockSize;
using common::kTeaKeySize;

using TeaKey = std::array<unsigned char, kTeaKeySize>;

// 16 zero bytes filled with the digit pairs of at most the first 32
// characters of key_text; a missing text gives the all-zero key.
TeaKey TeaKeyFromText(const char* key_text);

// Calls step(block) on the whole 8-byte blocks of bytes in order and leaves
// a shorter tail alone. The first nonzero result ends the walk and is
// returned, so a device cipher can stop at its first failed exchange.
template <typename Step>
int ForEachWholeBlock(std::span<unsigned char> bytes, Step step) {
    for (std::size_t offset = 0; offset + kTeaBlockSize <= bytes.size(); offset += kTeaBlockSize) {
        if (int result = step(bytes.data() + offset); result != 0) return result;
    }
    return 0;
}

// A text as both ciphers take it: its bytes and its NUL, zero-filled to at
// least one block. Its whole blocks are enciphered in place; a shorter tail
// stays plain.
class BlockText {
public:
    // text must not be null.
    explicit BlockText(const char* text);

    template <typename Step>
    int ForEachWholeBlock(Step step) {
        return k5::ForEachWholeBlock(std::span<unsigned char>(bytes_), step);
    }

    // Writes two digits for each of its bytes, then a NUL.
    void WriteHexText(char* out_hex) const;

private:
    std::vector<unsigned char> bytes_;
};

}  // namespace k5
