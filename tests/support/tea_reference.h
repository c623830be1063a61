// TEA as Crypto++ computes it, in the byte order of the key's cipher and the
// library's software twin, and the text layout both encipher: the reference
// the cipher tests check against.
#pragma once

#include <crypto++/tea.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace k5test {

using Block = std::array<unsigned char, 8>;
using Key = std::array<unsigned char, 16>;

// Crypto++ reads TEA's words big-endian where the key's cipher reads them
// little-endian, so both block and key go to it with each word reversed.
template <std::size_t N>
std::array<unsigned char, N> WordsReversed(std::array<unsigned char, N> bytes) {
    for (std::size_t i = 0; i < N; i += 4) std::reverse(bytes.begin() + i, bytes.begin() + i + 4);
    return bytes;
}

template <typename Cipher>
Block Reference(const Block& block, const Key& key) {
    const Key swapped_key = WordsReversed(key);
    Cipher cipher(swapped_key.data(), swapped_key.size());
    Block swapped = WordsReversed(block);
    cipher.ProcessBlock(swapped.data());
    return WordsReversed(swapped);
}

inline Block ReferenceEncipher(const Block& block, const Key& key) {
    return Reference<CryptoPP::TEA::Encryption>(block, key);
}

inline Block ReferenceDecipher(const Block& block, const Key& key) {
    return Reference<CryptoPP::TEA::Decryption>(block, key);
}

// The text, its NUL, zeros up to at least 8 bytes.
inline std::vector<unsigned char> BlockTextOf(const std::string& text) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.resize(std::max<std::size_t>(text.size() + 1, 8), 0);
    return bytes;
}

// Every whole 8-byte block of bytes enciphered; a shorter tail stays plain.
inline std::vector<unsigned char> Enciphered(std::vector<unsigned char> bytes, const Key& key) {
    for (std::size_t offset = 0; offset + 8 <= bytes.size(); offset += 8) {
        Block block;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), 8, block.begin());
        block = ReferenceEncipher(block, key);
        std::copy(block.begin(), block.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    return bytes;
}

// The block text with its whole blocks enciphered and a shorter tail plain.
inline std::vector<unsigned char> ReferenceBlockText(const std::string& text, const Key& key) {
    return Enciphered(BlockTextOf(text), key);
}

// The download key of a key text: sixteen 0xFF bytes, the text's first 16
// characters over them.
inline Key DownLoadKeyOf(const std::string& text) {
    Key key;
    key.fill(0xFF);
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 16), key.begin());
    return key;
}

inline std::string TextOfLength(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

}  // namespace k5test
