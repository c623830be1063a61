#include "model/families/sm2_engine.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace k5sim::sm2 {
namespace {

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* p) const {
        Free(p);
    }
};
using Bn = std::unique_ptr<BIGNUM, Deleter<BN_clear_free>>;
using BnCtx = std::unique_ptr<BN_CTX, Deleter<BN_CTX_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using KeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG_free>>;
using ParamBuild = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;

// OpenSSL failing where the inputs were already checked (an allocation) is
// not a key's answer; the key model reports it as a broken emulator.
void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("SM2 engine: ") + what);
}

// Built once; OpenSSL only reads a group once it is made.
const EC_GROUP* Group() {
    static const std::unique_ptr<EC_GROUP, Deleter<EC_GROUP_free>> group(EC_GROUP_new_by_curve_name(NID_sm2));
    Require(group != nullptr, "no SM2 curve");
    return group.get();
}

const BIGNUM* Order() { return EC_GROUP_get0_order(Group()); }

Bn NewBn() {
    Bn n(BN_new());
    Require(n != nullptr, "BN_new");
    return n;
}

Bn BnOf(Span field) {
    Bn n(BN_bin2bn(field.data(), static_cast<int>(field.size()), nullptr));
    Require(n != nullptr, "BN_bin2bn");
    return n;
}

Bytes FieldOf(const BIGNUM* n) {
    Bytes field(kFieldSize);
    Require(BN_bn2binpad(n, field.data(), static_cast<int>(kFieldSize)) == static_cast<int>(kFieldSize),
            "number wider than a field");
    return field;
}

Point NewPoint() {
    Point point(EC_POINT_new(Group()));
    Require(point != nullptr, "EC_POINT_new");
    return point;
}

// X || Y to a point, refused when it is not on the curve.
std::optional<Point> PointOf(Span public_key) {
    if (public_key.size() != kPublicKeySize) return std::nullopt;
    Point point = NewPoint();
    Bn x = BnOf(public_key.first(kFieldSize));
    Bn y = BnOf(public_key.subspan(kFieldSize));
    if (EC_POINT_set_affine_coordinates(Group(), point.get(), x.get(), y.get(), nullptr) != 1) return std::nullopt;
    return point;
}

// 0x04 || X || Y.
Bytes Encoded(const EC_POINT* point) {
    Bytes encoded(kPointSize);
    Require(EC_POINT_point2oct(Group(), point, POINT_CONVERSION_UNCOMPRESSED, encoded.data(), encoded.size(),
                               nullptr) == kPointSize,
            "point at infinity");
    return encoded;
}

// scalar·G when `point` is null, else scalar·point.
Point Multiply(const BIGNUM* scalar, const EC_POINT* point = nullptr) {
    Point product = NewPoint();
    BnCtx ctx(BN_CTX_new());
    Require(ctx != nullptr, "BN_CTX_new");
    const bool ok = point == nullptr
                        ? EC_POINT_mul(Group(), product.get(), scalar, nullptr, nullptr, ctx.get()) == 1
                        : EC_POINT_mul(Group(), product.get(), nullptr, point, scalar, ctx.get()) == 1;
    Require(ok, "EC_POINT_mul");
    return product;
}

// A number in [1, bound - 1] from 32 random bytes, drawn again until it fits.
Bn RandomBelow(const BIGNUM* bound, std::mt19937_64& random) {
    Bytes field(kFieldSize);
    for (;;) {
        for (std::size_t i = 0; i < kFieldSize; i += 8) {
            std::uint64_t word = random();
            for (std::size_t j = 0; j < 8; ++j) field[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
        }
        Bn n = BnOf(field);
        if (!BN_is_zero(n.get()) && BN_cmp(n.get(), bound) < 0) return n;
    }
}

Bytes Sm3(std::initializer_list<Span> parts) {
    MdCtx md(EVP_MD_CTX_new());
    Require(md != nullptr && EVP_DigestInit_ex(md.get(), EVP_sm3(), nullptr) == 1, "SM3");
    for (Span part : parts) Require(EVP_DigestUpdate(md.get(), part.data(), part.size()) == 1, "SM3");
    Bytes digest(kFieldSize);
    Require(EVP_DigestFinal_ex(md.get(), digest.data(), nullptr) == 1, "SM3");
    return digest;
}

// The key-derivation function with SM3: blocks SM3(x2 || y2 || counter),
// counter from 1, big-endian, cut to `length` bytes.
Bytes KeyStream(Span shared, std::size_t length) {
    Bytes stream;
    for (std::uint32_t counter = 1; stream.size() < length; ++counter) {
        const std::uint8_t count[4] = {static_cast<std::uint8_t>(counter >> 24),
                                       static_cast<std::uint8_t>(counter >> 16),
                                       static_cast<std::uint8_t>(counter >> 8), static_cast<std::uint8_t>(counter)};
        const Bytes block = Sm3({shared, count});
        stream.insert(stream.end(), block.begin(), block.end());
    }
    stream.resize(length);
    return stream;
}

void Xor(Bytes& bytes, const Bytes& stream) {
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= stream[i];
}

// x2 || y2 of a shared point.
Bytes Coordinates(const EC_POINT* point) {
    const Bytes encoded = Encoded(point);
    return Bytes(encoded.begin() + 1, encoded.end());
}

// An EVP key of the pair, or of the public key alone when private_key is
// empty.
Key EvpKey(Span private_key, Span public_key) {
    const Bytes point = [&] {
        Bytes p{POINT_CONVERSION_UNCOMPRESSED};
        p.insert(p.end(), public_key.begin(), public_key.end());
        return p;
    }();
    ParamBuild build(OSSL_PARAM_BLD_new());
    Require(build != nullptr, "OSSL_PARAM_BLD_new");
    Bn d = private_key.empty() ? Bn() : BnOf(private_key);
    Require(OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, SN_sm2, 0) == 1 &&
                OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                                 point.size()) == 1 &&
                (!d || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) == 1),
            "key parameters");
    Params params(OSSL_PARAM_BLD_to_param(build.get()));
    KeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, SN_sm2, nullptr));
    EVP_PKEY* key = nullptr;
    Require(params && ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
                EVP_PKEY_fromdata(ctx.get(), &key, d ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) == 1,
            "EVP_PKEY_fromdata");
    return Key(key);
}

std::optional<Bytes> FieldsOfDer(const Bytes& der) {
    const unsigned char* p = der.data();
    Signature signature(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())));
    if (!signature) return std::nullopt;
    Bytes fields = FieldOf(ECDSA_SIG_get0_r(signature.get()));
    const Bytes s = FieldOf(ECDSA_SIG_get0_s(signature.get()));
    fields.insert(fields.end(), s.begin(), s.end());
    return fields;
}

Bytes DerOfFields(Span fields) {
    Signature signature(ECDSA_SIG_new());
    Require(signature != nullptr, "ECDSA_SIG_new");
    Bn r = BnOf(fields.first(kFieldSize));
    Bn s = BnOf(fields.subspan(kFieldSize, kFieldSize));
    Require(ECDSA_SIG_set0(signature.get(), r.get(), s.get()) == 1, "ECDSA_SIG_set0");
    r.release();
    s.release();
    unsigned char* der = nullptr;
    const int size = i2d_ECDSA_SIG(signature.get(), &der);
    Require(size > 0, "i2d_ECDSA_SIG");
    Bytes out(der, der + size);
    OPENSSL_free(der);
    return out;
}

// Signs with a context the caller has set up for signing.
std::optional<Bytes> SignWith(EVP_PKEY_CTX* ctx, Span e) {
    std::size_t size = 0;
    if (EVP_PKEY_sign(ctx, nullptr, &size, e.data(), e.size()) != 1) return std::nullopt;
    Bytes der(size);
    if (EVP_PKEY_sign(ctx, der.data(), &size, e.data(), e.size()) != 1) return std::nullopt;
    der.resize(size);
    return FieldsOfDer(der);
}

// The standard draws another k when the key stream is all zeros, as it leaves
// the plain text bare in C2 (a checking decrypter refuses such a block); an
// empty text has no stream to judge.
bool IsBare(const Bytes& stream) {
    return !stream.empty() && std::all_of(stream.begin(), stream.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

KeyPair GenerateKeyPair(std::mt19937_64& random) {
    Bn last = NewBn();
    Require(BN_sub(last.get(), Order(), BN_value_one()) == 1, "n - 1");
    Bn d = RandomBelow(last.get(), random);  // 1 <= d <= n - 2
    const Bytes point = Encoded(Multiply(d.get()).get());
    return {FieldOf(d.get()), Bytes(point.begin() + 1, point.end())};
}

bool UsablePrivateKey(Span private_key) {
    if (private_key.size() != kFieldSize) return false;
    Bn d = BnOf(private_key);
    return !BN_is_zero(d.get()) && BN_cmp(d.get(), Order()) < 0;
}

bool UsableSigningKey(Span private_key) {
    if (!UsablePrivateKey(private_key)) return false;
    Bn d = BnOf(private_key);
    Require(BN_add_word(d.get(), 1) == 1, "d + 1");
    return BN_cmp(d.get(), Order()) < 0;
}

bool UsablePublicKey(Span public_key) { return PointOf(public_key).has_value(); }

Bytes Encrypt(Span public_key, Span plain, std::mt19937_64& random) {
    const std::optional<Point> recipient = PointOf(public_key);
    Require(recipient.has_value(), "public key off the curve");
    Bytes block, shared, stream;
    do {
        Bn k = RandomBelow(Order(), random);
        block = Encoded(Multiply(k.get()).get());
        shared = Coordinates(Multiply(k.get(), recipient->get()).get());
        stream = KeyStream(shared, plain.size());
    } while (IsBare(stream));
    const Span x2 = Span(shared).first(kFieldSize);
    const Span y2 = Span(shared).subspan(kFieldSize);
    Bytes c2(plain.begin(), plain.end());
    Xor(c2, stream);
    const Bytes c3 = Sm3({x2, plain, y2});
    block.insert(block.end(), c2.begin(), c2.end());
    block.insert(block.end(), c3.begin(), c3.end());
    return block;
}

std::optional<Bytes> Decrypt(Span private_key, Span block) {
    if (block.size() < kCipherOverhead) return std::nullopt;
    // Byte 0 is the format byte; the coordinates alone name C1.
    const std::optional<Point> c1 = PointOf(block.subspan(1, kPublicKeySize));
    if (!c1) return std::nullopt;
    Bn d = BnOf(private_key);
    const Bytes shared = Coordinates(Multiply(d.get(), c1->get()).get());
    const Span x2 = Span(shared).first(kFieldSize);
    const Span y2 = Span(shared).subspan(kFieldSize);
    const Span c2 = block.subspan(kPointSize, block.size() - kCipherOverhead);
    const Span c3 = block.last(kFieldSize);
    Bytes plain(c2.begin(), c2.end());
    Xor(plain, KeyStream(shared, plain.size()));
    const Bytes expected = Sm3({x2, plain, y2});
    if (!std::equal(expected.begin(), expected.end(), c3.begin())) return std::nullopt;
    return plain;
}

std::optional<Bytes> SignDigest(Span private_key, Span public_key, Span e) {
    Key key = EvpKey(private_key, public_key);
    KeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    Require(ctx && EVP_PKEY_sign_init(ctx.get()) == 1, "EVP_PKEY_sign_init");
    return SignWith(ctx.get(), e);
}

std::optional<Bytes> SignMessageDigest(Span private_key, Span public_key, Span id, Span message_digest) {
    Key key = EvpKey(private_key, public_key);
    KeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    MdCtx md(EVP_MD_CTX_new());
    Require(ctx && md && EVP_PKEY_CTX_set1_id(ctx.get(), id.data(), static_cast<int>(id.size())) == 1,
            "signing context");
    EVP_MD_CTX_set_pkey_ctx(md.get(), ctx.get());
    Require(EVP_DigestSignInit(md.get(), nullptr, EVP_sm3(), nullptr, key.get()) == 1, "EVP_DigestSignInit");
    std::size_t size = 0;
    if (EVP_DigestSign(md.get(), nullptr, &size, message_digest.data(), message_digest.size()) != 1) {
        return std::nullopt;
    }
    Bytes der(size);
    if (EVP_DigestSign(md.get(), der.data(), &size, message_digest.data(), message_digest.size()) != 1) {
        return std::nullopt;
    }
    der.resize(size);
    return FieldsOfDer(der);
}

bool VerifyDigest(Span public_key, Span e, Span signature) {
    Key key = EvpKey({}, public_key);
    KeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    Require(ctx && EVP_PKEY_verify_init(ctx.get()) == 1, "EVP_PKEY_verify_init");
    const Bytes der = DerOfFields(signature);
    return EVP_PKEY_verify(ctx.get(), der.data(), der.size(), e.data(), e.size()) == 1;
}

}  // namespace k5sim::sm2
