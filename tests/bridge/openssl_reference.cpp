/*
 * Wraps OpenSSL's SM3 and SM2 calls and converts between three forms: hex texts, DER, and the flat
 * 0x04-led ciphertext block. Numbers pass through BIGNUM and come out as fixed 32-byte fields,
 * which keeps offsets in blocks and texts constant although DER lengths vary. Keys enter as texts
 * through KeyFromTexts, and the sign, verify, encrypt and decrypt functions build a short-lived
 * context around them. Failed setup throws, whereas a rejected signature or ciphertext comes back
 * as false or nullopt.
 */
#include "openssl_reference.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <stdexcept>

namespace sm2test {
namespace {

constexpr std::size_t kField = 32;
// 1 + 2 * 32 = 65 bytes; with a 32-byte C3, a block is therefore never shorter than 97 bytes.
constexpr std::size_t kC1 = 1 + 2 * kField;  // 0x04, x1, y1

struct BnFree {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Turns OpenSSL's return codes into exceptions. Callers compare with == 1 where a call can also
// report failure as a negative number, which would convert to true.
void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

Bn BnOfHex(const std::string& hex) {
    BIGNUM* n = nullptr;
    // BN_hex2bn allocates the number because n starts null, and returns the count of digits read,
    // so 0 means nothing was parsed.
    Require(BN_hex2bn(&n, hex.c_str()) != 0, "hex");
    return Bn(n);
}

// Pads on the left to 32 bytes, big-endian: 0x1234 becomes thirty zero bytes, then 12 34. A number
// needing more than 32 bytes makes BN_bn2binpad return -1, and this throws.
Bytes Field(const BIGNUM* n) {
    Bytes field(kField);
    Require(BN_bn2binpad(n, field.data(), kField) == kField, "field");
    return field;
}

std::string HexOfBn(const BIGNUM* n) { return Hex(Field(n)); }

Bn BnOfField(const unsigned char* field) { return Bn(BN_bin2bn(field, kField, nullptr)); }

// A context with the distinguishing id set, for the digest sign and verify.
struct DigestContext {
    explicit DigestContext(EVP_PKEY* key, const std::string& id)
        : md(EVP_MD_CTX_new()), pkey(EVP_PKEY_CTX_new(key, nullptr)) {
        Require(md && pkey, "context");
        // The id goes in before the digest init calls of OpenSslSign and OpenSslVerify, since it
        // is hashed into Z ahead of the message.
        Require(EVP_PKEY_CTX_set1_id(pkey, id.data(), id.size()) == 1, "id");
        // The digest context only borrows pkey after this call and won't free it, so the
        // destructor frees both.
        EVP_MD_CTX_set_pkey_ctx(md, pkey);
    }
    ~DigestContext() {
        EVP_MD_CTX_free(md);
        EVP_PKEY_CTX_free(pkey);
    }
    // A copy would free the same two contexts twice.
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;
    EVP_MD_CTX* md;
    EVP_PKEY_CTX* pkey;
};

// Serves the operations that hash no message with an id: encryption and decryption, but also
// signing and verifying a ready digest and the key pair check.
struct CipherContext {
    explicit CipherContext(EVP_PKEY* key) : pkey(EVP_PKEY_CTX_new(key, nullptr)) { Require(pkey, "context"); }
    ~CipherContext() { EVP_PKEY_CTX_free(pkey); }
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
    EVP_PKEY_CTX* pkey;
};

struct GroupFree {
    void operator()(EC_GROUP* group) const { EC_GROUP_free(group); }
};
using Group = std::unique_ptr<EC_GROUP, GroupFree>;

struct PointFree {
    void operator()(EC_POINT* point) const { EC_POINT_free(point); }
};
using Point = std::unique_ptr<EC_POINT, PointFree>;

struct SequenceFree {
    // Frees the items along with the stack, so an item pushed onto a sequence must not be freed by
    // whoever pushed it.
    void operator()(ASN1_SEQUENCE_ANY* s) const { sk_ASN1_TYPE_pop_free(s, ASN1_TYPE_free); }
};
using Sequence = std::unique_ptr<ASN1_SEQUENCE_ANY, SequenceFree>;

void PushInteger(ASN1_SEQUENCE_ANY* sequence, const unsigned char* field) {
    Bn n = BnOfField(field);
    ASN1_TYPE* item = ASN1_TYPE_new();
    // The item takes over the new ASN1_INTEGER, while n stays ours and is freed on return. DER
    // stores an integer without padding zeros, but puts a 00 before a leading byte of 0x80 or
    // more.
    ASN1_TYPE_set(item, V_ASN1_INTEGER, BN_to_ASN1_INTEGER(n.get(), nullptr));
    sk_ASN1_TYPE_push(sequence, item);
}

void PushOctets(ASN1_SEQUENCE_ANY* sequence, const unsigned char* bytes, std::size_t size) {
    ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
    // Copies the bytes, so the caller's block need not outlive the sequence.
    ASN1_OCTET_STRING_set(octets, bytes, static_cast<int>(size));
    ASN1_TYPE* item = ASN1_TYPE_new();
    ASN1_TYPE_set(item, V_ASN1_OCTET_STRING, octets);
    sk_ASN1_TYPE_push(sequence, item);
}

Bytes OctetsAt(ASN1_SEQUENCE_ANY* sequence, int index) {
    const ASN1_TYPE* item = sk_ASN1_TYPE_value(sequence, index);
    // The value is a union, so the type has to be known before octet_string is read from it.
    Require(item->type == V_ASN1_OCTET_STRING, "octets");
    const ASN1_OCTET_STRING* octets = item->value.octet_string;
    return Bytes(octets->data, octets->data + octets->length);
}

Bytes IntegerAt(ASN1_SEQUENCE_ANY* sequence, int index) {
    const ASN1_TYPE* item = sk_ASN1_TYPE_value(sequence, index);
    Require(item->type == V_ASN1_INTEGER, "integer");
    Bn n(ASN1_INTEGER_to_BN(item->value.integer, nullptr));
    // Field restores the leading zeros that DER dropped, so x1 and y1 fill their 32 bytes in the
    // block again.
    return Field(n.get());
}

}  // namespace

Bytes Sm3(const Bytes& message) {
    // The buffer has room for the longest digest OpenSSL knows; SM3 fills 32 bytes and the rest is
    // cut off below.
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    Require(EVP_Digest(message.data(), message.size(), digest.data(), &size, EVP_sm3(), nullptr) == 1, "sm3");
    digest.resize(size);
    return digest;
}

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string Hex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    return hex;
}

Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    // Takes two digits at a time and leaves out an unpaired last one: "04A" gives the single byte
    // 04.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

EvpKey NewOpenSslKey() {
    EvpKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
    Require(key != nullptr, "keygen");
    return key;
}

// Builds the public key as the uncompressed point 04 || x || y, 65 bytes, and imports it with the
// private number if there is one. Coordinates are padded by Field, so texts with fewer digits
// still land in the right place.
EvpKey KeyFromTexts(const KeyTexts& texts) {
    Bytes point{0x04};
    for (const std::string* coordinate : {&texts.x, &texts.y}) {
        Bytes field = Field(BnOfHex(*coordinate).get());
        point.insert(point.end(), field.begin(), field.end());
    }
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
    OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    // Declared outside the branch because the builder keeps only a pointer to the number until
    // OSSL_PARAM_BLD_to_param copies it.
    Bn d;
    if (!texts.priv.empty()) {
        d = BnOfHex(texts.priv);
        OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_PRIV_KEY, d.get());
    }
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
    EVP_PKEY* key = nullptr;
    bool ok = EVP_PKEY_fromdata_init(context) == 1 &&
              EVP_PKEY_fromdata(context, &key, texts.priv.empty() ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR,
                                params) == 1;
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    // Checked only after the three frees, so a refused key throws without leaking them.
    Require(ok, "fromdata");
    return EvpKey(key);
}

KeyTexts TextsOfKey(const EVP_PKEY* key) {
    KeyTexts texts;
    for (auto [name, text] : {std::pair{OSSL_PKEY_PARAM_PRIV_KEY, &texts.priv},
                              std::pair{OSSL_PKEY_PARAM_EC_PUB_X, &texts.x},
                              std::pair{OSSL_PKEY_PARAM_EC_PUB_Y, &texts.y}}) {
        BIGNUM* n = nullptr;
        // With n null, OpenSSL allocates a new number that we own. A key without its private part
        // fails at the first name and throws.
        Require(EVP_PKEY_get_bn_param(key, name, &n) == 1, "key part");
        *text = HexOfBn(n);
        // Wipes the number before freeing it, as the first one is the private key.
        BN_clear_free(n);
    }
    return texts;
}

Bytes OpenSslSign(EVP_PKEY* key, const std::string& id, const Bytes& message_digest) {
    DigestContext context(key, id);
    Require(EVP_DigestSignInit(context.md, nullptr, EVP_sm3(), nullptr, key) == 1, "sign init");
    std::size_t size = 0;
    // The call without a buffer reports the largest possible size and signs nothing. The second
    // call sets the real one: two DER integers of up to 33 bytes make at most 72 bytes, often 70
    // or 71, hence the resize.
    Require(EVP_DigestSign(context.md, nullptr, &size, message_digest.data(), message_digest.size()) == 1, "size");
    Bytes der(size);
    Require(EVP_DigestSign(context.md, der.data(), &size, message_digest.data(), message_digest.size()) == 1,
            "sign");
    der.resize(size);
    return der;
}

bool OpenSslVerify(EVP_PKEY* key, const std::string& id, const Bytes& message_digest, const Bytes& der) {
    DigestContext context(key, id);
    Require(EVP_DigestVerifyInit(context.md, nullptr, EVP_sm3(), nullptr, key) == 1, "verify init");
    // False covers both a signature that doesn't match and DER that can't be parsed.
    return EVP_DigestVerify(context.md, der.data(), der.size(), message_digest.data(), message_digest.size()) == 1;
}

Bytes OpenSslSignDigest(EVP_PKEY* key, const Bytes& e) {
    CipherContext context(key);
    Require(EVP_PKEY_sign_init(context.pkey) == 1, "sign init");
    std::size_t size = 0;
    Require(EVP_PKEY_sign(context.pkey, nullptr, &size, e.data(), e.size()) == 1, "size");
    Bytes der(size);
    Require(EVP_PKEY_sign(context.pkey, der.data(), &size, e.data(), e.size()) == 1, "sign");
    der.resize(size);
    return der;
}

bool OpenSslVerifyDigest(EVP_PKEY* key, const Bytes& e, const Bytes& der) {
    CipherContext context(key);
    Require(EVP_PKEY_verify_init(context.pkey) == 1, "verify init");
    return EVP_PKEY_verify(context.pkey, der.data(), der.size(), e.data(), e.size()) == 1;
}

bool IsKeyPair(const KeyTexts& texts) {
    // Texts that OpenSSL won't import as a key throw here instead of giving false.
    EvpKey key = KeyFromTexts(texts);
    CipherContext context(key.get());
    return EVP_PKEY_pairwise_check(context.pkey) == 1;
}

Bytes DerOfSignatureText(const std::string& signature_hex) {
    Bytes fields = FromHex(signature_hex);
    Require(fields.size() == 2 * kField, "signature text");
    ECDSA_SIG* signature = ECDSA_SIG_new();
    // The signature takes ownership of r and s, so both are released from their Bn holders;
    // otherwise they would be freed twice.
    ECDSA_SIG_set0(signature, BnOfField(fields.data()).release(), BnOfField(fields.data() + kField).release());
    unsigned char* der = nullptr;
    // With der null, i2d allocates the output itself, which is why it is copied into out and then
    // given to OPENSSL_free.
    int size = i2d_ECDSA_SIG(signature, &der);
    ECDSA_SIG_free(signature);
    Require(size > 0, "der");
    Bytes out(der, der + size);
    OPENSSL_free(der);
    return out;
}

std::string SignatureTextOfDer(const Bytes& der) {
    const unsigned char* p = der.data();
    ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    Require(signature != nullptr, "der");
    // r and s are borrowed from the signature, so the text is made before it is freed. Padding
    // gives 64 digits each, 128 in all.
    std::string text = HexOfBn(ECDSA_SIG_get0_r(signature)) + HexOfBn(ECDSA_SIG_get0_s(signature));
    ECDSA_SIG_free(signature);
    return text;
}

Bytes OpenSslEncrypt(EVP_PKEY* key, const Bytes& plain) {
    CipherContext context(key);
    Require(EVP_PKEY_encrypt_init(context.pkey) == 1, "encrypt init");
    std::size_t size = 0;
    Require(EVP_PKEY_encrypt(context.pkey, nullptr, &size, plain.data(), plain.size()) == 1, "size");
    Bytes der(size);
    Require(EVP_PKEY_encrypt(context.pkey, der.data(), &size, plain.data(), plain.size()) == 1, "encrypt");
    der.resize(size);
    return der;
}

std::optional<Bytes> OpenSslDecrypt(EVP_PKEY* key, const Bytes& der) {
    CipherContext context(key);
    Require(EVP_PKEY_decrypt_init(context.pkey) == 1, "decrypt init");
    std::size_t size = 0;
    // A ciphertext may already be refused while its size is asked for, so this call gives nullopt
    // too. The size may exceed the real plaintext length, which the second call sets.
    if (EVP_PKEY_decrypt(context.pkey, nullptr, &size, der.data(), der.size()) != 1) return std::nullopt;
    Bytes plain(size);
    if (EVP_PKEY_decrypt(context.pkey, plain.data(), &size, der.data(), der.size()) != 1) return std::nullopt;
    plain.resize(size);
    return plain;
}

Bytes BlockOfDer(const Bytes& der) {
    const unsigned char* p = der.data();
    Sequence sequence(d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(der.size())));
    Require(sequence && sk_ASN1_TYPE_num(sequence.get()) == 4, "ciphertext");
    Bytes block{0x04};
    // Indexes 3 then 2 swap the DER order C3, C2 into the block's C2, C3.
    for (const Bytes& part : {IntegerAt(sequence.get(), 0), IntegerAt(sequence.get(), 1),
                              OctetsAt(sequence.get(), 3), OctetsAt(sequence.get(), 2)})
        block.insert(block.end(), part.begin(), part.end());
    return block;
}

Bytes DerOfBlock(const Bytes& block) {
    // Must come before the subtraction, which is unsigned and would wrap for a shorter block. 97
    // bytes leave an empty C2; 107 bytes leave 10, with C3 starting at 65 + 10 = 75.
    Require(block.size() >= kC1 + kField, "block");
    const std::size_t c2_size = block.size() - kC1 - kField;
    Sequence sequence(sk_ASN1_TYPE_new_null());
    // Skips the format byte, which has no place in the DER form and isn't looked at.
    PushInteger(sequence.get(), block.data() + 1);
    PushInteger(sequence.get(), block.data() + 1 + kField);
    PushOctets(sequence.get(), block.data() + kC1 + c2_size, kField);
    PushOctets(sequence.get(), block.data() + kC1, c2_size);
    unsigned char* der = nullptr;
    int size = i2d_ASN1_SEQUENCE_ANY(sequence.get(), &der);
    Require(size > 0, "der");
    Bytes out(der, der + size);
    OPENSSL_free(der);
    return out;
}

Bytes SharedPointOfBlock(const std::string& priv_hex, const Bytes& block) {
    Require(block.size() >= kC1, "block");
    Group group(EC_GROUP_new_by_curve_name(NID_sm2));
    Require(group != nullptr, "group");
    Point c1(EC_POINT_new(group.get())), shared(EC_POINT_new(group.get()));
    Require(c1 && shared, "points");
    // Also checks that the point lies on the curve, so a C1 off it throws before the private key
    // is used.
    Require(EC_POINT_oct2point(group.get(), c1.get(), block.data(), kC1, nullptr) == 1, "C1");
    Bn d = BnOfHex(priv_hex);
    // The null third argument leaves out the generator term, so the result is d times C1 alone.
    Require(EC_POINT_mul(group.get(), shared.get(), nullptr, c1.get(), d.get(), nullptr) == 1, "d·C1");
    Bytes point(kC1);
    // The point at infinity encodes as one byte, so comparing with 65 rejects it as well. The
    // leading 04 is then dropped, leaving 64 bytes.
    Require(EC_POINT_point2oct(group.get(), shared.get(), POINT_CONVERSION_UNCOMPRESSED, point.data(), kC1,
                               nullptr) == kC1,
            "x2, y2");
    return Bytes(point.begin() + 1, point.end());
}

}  // namespace sm2test
