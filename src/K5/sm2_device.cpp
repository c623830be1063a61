// The key's SM2 commands, one exchange each: the key pair and its user id,
// the PIN, encryption and decryption of one report's worth of bytes, and
// signatures of 32-byte digests. All the arithmetic runs in the key; these
// only frame the requests and judge the answers.
#include <algorithm>

#include "sm2_command.h"

namespace k5 {
namespace {

// An enciphering answer carries the status, the ok byte and n + 97 cipher
// bytes; a deciphering request carries 18 bytes of header and n cipher bytes.
constexpr unsigned kLargestPlain = ReportSize - 2 - kSm2CipherOverhead;  // 158
constexpr unsigned kLargestCipher = ReportSize - 19;                     // 238

constexpr AnswerTest kStatus{0, Expect::StatusOk, ErrSM2Status};

bool AnyNull(std::initializer_list<const void*> pointers) {
    return std::ranges::any_of(pointers, [](const void* p) { return p == nullptr; });
}

int Sign(unsigned char code, const unsigned char* digest, unsigned char* signature, const unsigned char* pin,
         const char* path) {
    if (AnyNull({digest, signature, pin, path})) return ErrArgument;
    return RunSm2Command({.code = code,
                          .handed = 50,
                          .read = 66,
                          .tests = {{1, Expect::StatusOk, ErrPinRefused}, kStatus},
                          .request = {{2, pin, kSm2PinSize}, {18, digest, kSm2FieldSize}},
                          .outputs = {{2, signature, kSm2SignatureSize}}},
                         path);
}

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API int NT_Set_SM2_KeyPair(const unsigned char* priv, const unsigned char* x, const unsigned char* y,
                                  const unsigned char* user_id, const char* path) {
    using namespace k5;
    if (AnyNull({priv, x, y, path})) return ErrArgument;
    return RunSm2Command({.code = CmdSetSM2KeyPair,
                          .handed = 178,
                          .read = 1,
                          .tests = {kStatus},
                          .request = {{2, priv, kSm2FieldSize},
                                      {34, x, kSm2FieldSize},
                                      {66, y, kSm2FieldSize},
                                      {98, user_id, kSm2UserIdSize}}},
                         path);
}

VEXLAN_API int NT_Get_SM2_PubKey(unsigned char* x, unsigned char* y, unsigned char* user_id, const char* path) {
    using namespace k5;
    if (AnyNull({x, y, user_id, path})) return ErrArgument;
    return RunSm2Command({.code = CmdGetSM2PubKey,
                          .handed = 2,
                          .read = 146,
                          .tests = {kStatus},
                          .outputs = {{1, x, kSm2FieldSize}, {33, y, kSm2FieldSize}, {65, user_id, kSm2UserIdSize}}},
                         path);
}

VEXLAN_API int NT_GenKeyPair(unsigned char* priv, unsigned char* point, const char* path) {
    using namespace k5;
    if (AnyNull({priv, point, path})) return ErrArgument;
    return RunSm2Command({.code = CmdGenKeyPair,
                          .handed = 2,
                          .read = 98,
                          .tests = {{0, Expect::StatusOk, ErrGenKeyPair}},
                          .outputs = {{1, priv, kSm2FieldSize}, {33, point, kSm2PointSize}}},
                         path);
}

VEXLAN_API int NT_Set_Pin(const unsigned char* old_pin, const unsigned char* new_pin, const char* path) {
    using namespace k5;
    if (AnyNull({old_pin, new_pin, path})) return ErrArgument;
    return RunSm2Command({.code = CmdSetPin,
                          .handed = 34,
                          .read = 2,
                          .tests = {kStatus, {1, Expect::StatusOk, ErrPinRefused}},
                          .request = {{2, old_pin, kSm2PinSize}, {18, new_pin, kSm2PinSize}}},
                         path);
}

VEXLAN_API int NT_SM2_Enc(const unsigned char* in, unsigned char* out, unsigned char n, const char* path) {
    using namespace k5;
    if (AnyNull({in, out, path})) return ErrArgument;
    // A longer block would not fit the answer: refused, not cut.
    if (n > kLargestPlain) return ErrArgument;
    return RunSm2Command({.code = CmdSM2Enc,
                          .handed = n + 3,
                          .read = n + 100,
                          .tests = {kStatus, {1, Expect::NonZero, ErrSM2Failed}},
                          .request = {{2, &n, 1}, {3, in, n}},
                          .outputs = {{2, out, n + kSm2CipherOverhead}}},
                         path);
}

VEXLAN_API int NT_SM2_Dec(const unsigned char* in, unsigned char* out, unsigned char n, const unsigned char* pin,
                          const char* path) {
    using namespace k5;
    if (AnyNull({in, out, pin, path})) return ErrArgument;
    // Below 97 bytes there is no block to decipher; above 238 it would not
    // fit the request.
    if (n < kSm2CipherOverhead || n > kLargestCipher) return ErrArgument;
    // The PIN status is judged first, the ok byte and the status after it.
    return RunSm2Command({.code = CmdSM2Dec,
                          .handed = n + 19,
                          .read = n - 93,
                          .tests = {{2, Expect::StatusOk, ErrPinRefused}, {1, Expect::NonZero, ErrSM2Failed}, kStatus},
                          .request = {{2, pin, kSm2PinSize}, {18, &n, 1}, {19, in, n}},
                          .outputs = {{3, out, n - kSm2CipherOverhead}}},
                         path);
}

VEXLAN_API int NT_Sign(const unsigned char* digest, unsigned char* signature, const unsigned char* pin,
                       const char* path) {
    return k5::Sign(CmdSign, digest, signature, pin, path);
}

VEXLAN_API int NT_Sign_2(const unsigned char* digest, unsigned char* signature, const unsigned char* pin,
                         const char* path) {
    return k5::Sign(CmdSign2, digest, signature, pin, path);
}

VEXLAN_API int NT_Verfiy(const unsigned char* digest, const unsigned char* signature, uint32_t* verdict,
                         const char* path) {
    using namespace k5;
    if (AnyNull({digest, signature, verdict, path})) return ErrArgument;
    return RunSm2Command({.code = CmdVerify,
                          .handed = 98,
                          .read = 3,
                          .tests = {kStatus},
                          .request = {{2, digest, kSm2FieldSize}, {34, signature, kSm2SignatureSize}},
                          .early_byte = verdict},
                         path);
}

}  // extern "C"
