// SM3, the module's own hash (GB/T 32905): 32-byte digests, message words
// big-endian.
#pragma once

#include <cstdint>

namespace sub_sm2 {

constexpr int kSM3DigestSize = 32;
constexpr int kSM3BlockSize = 64;

struct SM3Context {
    std::uint32_t count_low;   // bytes absorbed, modulo 2^32
    std::uint32_t count_high;  // carries out of count_low
    std::uint32_t words[8];    // chaining state
    unsigned char block[kSM3BlockSize];  // bytes not yet compressed
};

// Starts afresh, or as a copy of `source` to resume from a saved state.
void SM3Start(SM3Context& context, const SM3Context* source = nullptr);
// A length of 0 or less absorbs nothing.
void SM3Update(SM3Context& context, const unsigned char* bytes, int length);
// Pads and writes the digest; the context needs SM3Start before reuse.
void SM3Final(SM3Context& context, unsigned char* digest);
// Compresses one 64-byte block into the chaining words.
void SM3Block(SM3Context& context, const unsigned char* block);

}  // namespace sub_sm2
