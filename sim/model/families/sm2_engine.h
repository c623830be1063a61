// The emulated key's SM2 arithmetic, all of it OpenSSL's: points and scalars
// on the SM2 curve with its EC functions, SM3 and signatures through EVP.
// What this file adds is the key's own form of each value: 32-byte
// big-endian numbers, a public key as X || Y, a cipher block as
// C1 || C2 || C3 and a signature as r || s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>

#include "model/command_table.h"

namespace k5sim::sm2 {

constexpr std::size_t kFieldSize = 32;
constexpr std::size_t kPublicKeySize = 2 * kFieldSize;           // X || Y
constexpr std::size_t kPointSize = 1 + kPublicKeySize;           // 0x04 || X || Y
constexpr std::size_t kCipherOverhead = kPointSize + kFieldSize;  // C1 and C3: 97
constexpr std::size_t kSignatureSize = 2 * kFieldSize;           // r || s

using Span = std::span<const std::uint8_t>;

// A private key d in [1, n - 2] (so 1 + d is invertible and it can sign),
// drawn from `random`, and its public key d·G.
struct KeyPair {
    Bytes private_key;
    Bytes public_key;
};
KeyPair GenerateKeyPair(std::mt19937_64& random);

// A private key decryption can use: 1 <= d <= n - 1.
bool UsablePrivateKey(Span private_key);
// One that can also sign: d <= n - 2, as 1 + d must have an inverse (OpenSSL
// would search for a signature with d = n - 1 for ever).
bool UsableSigningKey(Span private_key);
// A public key on the curve (never the point at infinity).
bool UsablePublicKey(Span public_key);

// C1 || C2 || C3 of `plain` for `public_key` (usable), with the ephemeral k
// drawn from `random`.
Bytes Encrypt(Span public_key, Span plain, std::mt19937_64& random);
// The plain bytes of a block of at least kCipherOverhead bytes, or nothing
// when C1 is not on the curve or C3 does not match. The private key is usable.
std::optional<Bytes> Decrypt(Span private_key, Span block);

// r || s over the 32 bytes e as the signed digest itself, with a usable
// signing key; nothing when OpenSSL cannot sign.
std::optional<Bytes> SignDigest(Span private_key, Span public_key, Span e);
// r || s over e = SM3(Z || message_digest), Z the user digest of `id` and
// the public key.
std::optional<Bytes> SignMessageDigest(Span private_key, Span public_key, Span id, Span message_digest);
// Whether r || s signs the digest e under the (usable) public key.
bool VerifyDigest(Span public_key, Span e, Span signature);

}  // namespace k5sim::sm2
