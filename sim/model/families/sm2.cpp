// The key's SM2 key pair, its user id and the PIN that guards the private
// key: 0x32 and 0x37 store and generate a pair, 0x33 reads the public half,
// 0x36 changes the PIN, 0x34 and 0x35 encipher and decipher, 0x51 and 0x54
// sign, 0x52 verifies. The arithmetic is OpenSSL's (sm2_engine.h).
//
// Regions: "sm2_private_key" (32 bytes), "sm2_public_key" (64: X then Y),
// "sm2_user_id" (80) and "sm2_pin" (16). A new key holds no pair (all
// zeros), so it enciphers, deciphers and signs nothing until a pair is
// stored or generated. Factory PIN: the six characters "123456" and ten zero
// bytes (hex 313233343536 followed by 20 zeros).
//
// Answers: byte 0 is the status, 0x20 when the request was understood and
// handled, 0x02 when it cannot be served (its fields run past the report, or
// a length out of range: more than 158 plain or fewer than 97 cipher bytes),
// 0x03 when the stored pair cannot do it (a private key of 0 or not below n,
// a public key off the curve; for signing also d = n - 1). The PIN-status
// byte is 0x20 for the right PIN and 0x01 for a wrong one; the ok byte of
// 0x34 and 0x35 is 1 when done and 0 when not (a cipher block whose C1 is off
// the curve or whose C3 does not match); the verdict of 0x52 is 1 for a
// valid signature, 0 otherwise.
//
// Digests: 0x51 takes its 32 bytes as SM3 of a message and signs
// e = SM3(Z || those bytes), Z the user digest of the stored user id (its
// bytes before the first zero) and the stored public key; 0x54 signs its 32
// bytes as e itself; 0x52 verifies its 32 bytes as e.
#include <algorithm>

#include "k5_protocol.h"
#include "model/families/families.h"
#include "model/families/sm2_engine.h"

namespace k5sim {
namespace {

const std::string kPrivateKey = "sm2_private_key";
const std::string kPublicKey = "sm2_public_key";
const std::string kUserId = "sm2_user_id";
const std::string kPin = "sm2_pin";

constexpr std::size_t kUserIdSize = 80;
constexpr std::size_t kPinSize = 16;
const Bytes kFactoryPin{'1', '2', '3', '4', '5', '6', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr std::uint8_t kDone = 0x20;
constexpr std::uint8_t kCannotServe = 0x02;
constexpr std::uint8_t kNoUsablePair = 0x03;
constexpr std::uint8_t kPinAccepted = 0x20;
constexpr std::uint8_t kPinWrong = 0x01;
constexpr std::uint8_t kOk = 0x01;
constexpr std::uint8_t kFailed = 0x00;

// The most plain bytes whose cipher block (n + 97) fits an answer after the
// status and ok bytes.
constexpr std::size_t kLargestPlain = ReportSize - 2 - sm2::kCipherOverhead;

// Request fields, by their first report byte.
constexpr std::size_t kFirstArgument = 2;
constexpr std::size_t kPinField = 2;
constexpr std::size_t kEncLength = 2;
constexpr std::size_t kEncPlain = 3;
constexpr std::size_t kDecLength = 18;
constexpr std::size_t kDecCipher = 19;
constexpr std::size_t kSignDigest = 18;
constexpr std::size_t kVerifyDigest = 2;
constexpr std::size_t kVerifySignature = 34;

// The request's bytes [from, from + count), or nothing when the report ended
// before them: the key never answers from bytes it did not receive.
std::optional<sm2::Span> Field(const Request& request, std::size_t from, std::size_t count) {
    const sm2::Span field = request.Bytes(from, count);
    if (field.size() != count) return std::nullopt;
    return field;
}

Bytes Concat(std::initializer_list<sm2::Span> parts) {
    Bytes joined;
    for (sm2::Span part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The id's bytes before its first zero.
sm2::Span UserIdText(const Bytes& user_id) {
    return sm2::Span(user_id).first(static_cast<std::size_t>(std::find(user_id.begin(), user_id.end(), 0) -
                                                             user_id.begin()));
}

bool PinMatches(const KeyState& state, sm2::Span pin) { return std::ranges::equal(pin, state.Region(kPin)); }

Bytes SetKeyPair(KeyState& state, const Request& request) {
    const auto priv = Field(request, kFirstArgument, sm2::kFieldSize);
    const auto pub = Field(request, kFirstArgument + sm2::kFieldSize, sm2::kPublicKeySize);
    const auto id = Field(request, kFirstArgument + sm2::kFieldSize + sm2::kPublicKeySize, kUserIdSize);
    if (!priv || !pub || !id) return {kCannotServe};
    state.Region(kPrivateKey).assign(priv->begin(), priv->end());
    state.Region(kPublicKey).assign(pub->begin(), pub->end());
    state.Region(kUserId).assign(id->begin(), id->end());
    return {kDone};
}

Bytes GetPublicKey(KeyState& state, const Request&) {
    return Concat({Bytes{kDone}, state.Region(kPublicKey), state.Region(kUserId)});
}

Bytes GenerateKeyPair(KeyState& state, const Request&) {
    sm2::KeyPair pair = sm2::GenerateKeyPair(state.Random());
    state.Region(kPrivateKey) = pair.private_key;
    state.Region(kPublicKey) = pair.public_key;
    return Concat({Bytes{kDone}, pair.private_key, Bytes{0x04}, pair.public_key});
}

Bytes SetPin(KeyState& state, const Request& request) {
    const auto current = Field(request, kPinField, kPinSize);
    const auto next = Field(request, kPinField + kPinSize, kPinSize);
    if (!current || !next) return {kCannotServe, kFailed};
    if (!PinMatches(state, *current)) return {kDone, kPinWrong};
    state.Region(kPin).assign(next->begin(), next->end());
    return {kDone, kPinAccepted};
}

Bytes Encrypt(KeyState& state, const Request& request) {
    const std::size_t n = request.Byte(kEncLength);
    const auto plain = Field(request, kEncPlain, n);
    if (!plain || n > kLargestPlain) return {kCannotServe, kFailed};
    const Bytes& pub = state.Region(kPublicKey);
    if (!sm2::UsablePublicKey(pub)) return {kNoUsablePair, kFailed};
    return Concat({Bytes{kDone, kOk}, sm2::Encrypt(pub, *plain, state.Random())});
}

Bytes Decrypt(KeyState& state, const Request& request) {
    const auto pin = Field(request, kPinField, kPinSize);
    if (!pin) return {kCannotServe, kFailed, kFailed};
    if (!PinMatches(state, *pin)) return {kDone, kFailed, kPinWrong};
    const std::size_t n = request.Byte(kDecLength);
    const auto block = Field(request, kDecCipher, n);
    if (!block || n < sm2::kCipherOverhead) return {kCannotServe, kFailed, kPinAccepted};
    const Bytes& priv = state.Region(kPrivateKey);
    if (!sm2::UsablePrivateKey(priv)) return {kNoUsablePair, kFailed, kPinAccepted};
    const std::optional<Bytes> plain = sm2::Decrypt(priv, *block);
    if (!plain) return {kDone, kFailed, kPinAccepted};
    return Concat({Bytes{kDone, kOk, kPinAccepted}, *plain});
}

enum class Digest { OfMessage, Itself };

Handler Sign(Digest digest) {
    return [digest](KeyState& state, const Request& request) -> Bytes {
        const auto pin = Field(request, kPinField, kPinSize);
        const auto value = Field(request, kSignDigest, sm2::kFieldSize);
        if (!pin || !value) return {kCannotServe, kFailed};
        if (!PinMatches(state, *pin)) return {kDone, kPinWrong};
        const Bytes& priv = state.Region(kPrivateKey);
        const Bytes& pub = state.Region(kPublicKey);
        if (!sm2::UsableSigningKey(priv) || !sm2::UsablePublicKey(pub)) return {kNoUsablePair, kPinAccepted};
        const std::optional<Bytes> signature =
            digest == Digest::Itself ? sm2::SignDigest(priv, pub, *value)
                                     : sm2::SignMessageDigest(priv, pub, UserIdText(state.Region(kUserId)), *value);
        if (!signature) return {kNoUsablePair, kPinAccepted};
        return Concat({Bytes{kDone, kPinAccepted}, *signature});
    };
}

Bytes Verify(KeyState& state, const Request& request) {
    const auto e = Field(request, kVerifyDigest, sm2::kFieldSize);
    const auto signature = Field(request, kVerifySignature, sm2::kSignatureSize);
    if (!e || !signature) return {kCannotServe, kFailed};
    const Bytes& pub = state.Region(kPublicKey);
    if (!sm2::UsablePublicKey(pub)) return {kNoUsablePair, kFailed};
    return {kDone, static_cast<std::uint8_t>(sm2::VerifyDigest(pub, *e, *signature) ? 1 : 0)};
}

}  // namespace

void RegisterSm2Commands(CommandTable& table) {
    table.AddRegion(kPrivateKey, Bytes(sm2::kFieldSize, 0));
    table.AddRegion(kPublicKey, Bytes(sm2::kPublicKeySize, 0));
    table.AddRegion(kUserId, Bytes(kUserIdSize, 0));
    table.AddRegion(kPin, kFactoryPin);
    table.On(CmdSetSM2KeyPair, SetKeyPair);
    table.On(CmdGetSM2PubKey, GetPublicKey);
    table.On(CmdGenKeyPair, GenerateKeyPair);
    table.On(CmdSetPin, SetPin);
    table.On(CmdSM2Enc, Encrypt);
    table.On(CmdSM2Dec, Decrypt);
    table.On(CmdSign, Sign(Digest::OfMessage));
    table.On(CmdSign2, Sign(Digest::Itself));
    table.On(CmdVerify, Verify);
}

}  // namespace k5sim
