// OpenSSL's own SM3 and SM2 (EVP, key type SM2), the independent references
// the module is tested against, and the conversions between its forms and
// the module's texts and blocks.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sm2test {

using Bytes = std::vector<unsigned char>;

struct EvpKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using EvpKey = std::unique_ptr<EVP_PKEY, EvpKeyFree>;

// A key pair as the module writes it: 64 upper-case digits each.
struct KeyTexts {
    std::string priv, x, y;
};

Bytes Sm3(const Bytes& message);
Bytes BytesOf(std::string_view text);
std::string Hex(const Bytes& bytes);
Bytes FromHex(std::string_view hex);

EvpKey NewOpenSslKey();
// priv may be empty for a public key alone.
EvpKey KeyFromTexts(const KeyTexts& texts);
KeyTexts TextsOfKey(const EVP_PKEY* key);

// OpenSSL signs SM3(Z || SM3(message)) for the distinguishing id `id`, with
// SM3(message) given to it as the message; signatures are DER.
Bytes OpenSslSign(EVP_PKEY* key, const std::string& id, const Bytes& message_digest);
bool OpenSslVerify(EVP_PKEY* key, const std::string& id, const Bytes& message_digest, const Bytes& der);
// OpenSSL signs and verifies the 32 bytes e as the digest itself, no Z.
Bytes OpenSslSignDigest(EVP_PKEY* key, const Bytes& e);
bool OpenSslVerifyDigest(EVP_PKEY* key, const Bytes& e, const Bytes& der);
// Whether OpenSSL finds the public key of `texts` to be d·G of its private key.
bool IsKeyPair(const KeyTexts& texts);
Bytes DerOfSignatureText(const std::string& signature_hex);
std::string SignatureTextOfDer(const Bytes& der);

// OpenSSL's ciphertext is the DER SEQUENCE of x, y, C3 and C2; the module's
// block is C1 || C2 || C3.
Bytes OpenSslEncrypt(EVP_PKEY* key, const Bytes& plain);
std::optional<Bytes> OpenSslDecrypt(EVP_PKEY* key, const Bytes& der);
Bytes BlockOfDer(const Bytes& der);
Bytes DerOfBlock(const Bytes& block);
// x2 || y2 of (x2, y2) = d·C1, C1 the first 65 bytes of the module's block.
Bytes SharedPointOfBlock(const std::string& priv_hex, const Bytes& block);

}  // namespace sm2test
