// The exported SM2 interface: argument checks, then the module's operations.
// An operation that runs out of memory answers ErrSM2Alloc.
#include "export_guard.h"
#include "jplenox_sm2.h"
#include "sm2_curve.h"
#include "sm2_encryption.h"
#include "sm2_keys.h"
#include "sm2_random.h"
#include "sm2_signatures.h"
#include "sm2_text_forms.h"

namespace {

// A null text and an empty one therefore give the same signing or verifying input.
const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

template <typename Operation>
int Guarded(Operation operation) {
    // The first argument is the code answered when memory runs out.
    return k5::GuardedExport(ErrSM2Alloc, operation);
}

}  // namespace

extern "C" {

JPLENOX_API int IniSM2(void) {
    // Calling this again first releases the old curve and the held keys. If the rebuild fails, no
    // curve is left and the operations that need one answer ErrSM2Group.
    return Guarded([] { return sub_sm2::BuildCurve(); });
}

// This also frees the remembered keys, so it must not run while another call is using them.
JPLENOX_API void ReleaseSM2(void) { sub_sm2::ReleaseCurve(); }

JPLENOX_API int SM2GenKeyBySoft(char* priv_hex, char* x_hex, char* y_hex) {
    // The curve is tested before the arguments, so a null pointer without a curve still answers
    // ErrSM2Group.
    if (!sub_sm2::CurveReady()) return ErrSM2Group;
    if (priv_hex == nullptr || x_hex == nullptr || y_hex == nullptr) return ErrArgument;
    return Guarded([=] { return sub_sm2::GenerateKeyPair(priv_hex, x_hex, y_hex); });
}

JPLENOX_API int SM2Sign(const char* user_id, const char* message, const void* /*unused*/, char* signature_hex,
                        const char* priv_hex) {
    if (!sub_sm2::CurveReady()) return ErrSM2Group;
    // Only the output is tested here; a null user id or message counts as empty.
    if (signature_hex == nullptr) return ErrArgument;
    return Guarded([=] {
        return sub_sm2::SignText(TextOrEmpty(user_id), TextOrEmpty(message), signature_hex, priv_hex);
    });
}

JPLENOX_API int SM2Verfiy(const char* user_id, const char* message, const char* x_hex, const char* y_hex,
                          const char* signature_hex) {
    if (!sub_sm2::CurveReady()) return ErrSM2Group;
    // Null texts answer ErrSM2Hex here, not the ErrArgument of the other entries.
    if (x_hex == nullptr || y_hex == nullptr || signature_hex == nullptr) return ErrSM2Hex;
    return Guarded([=] {
        return sub_sm2::VerifyText(TextOrEmpty(user_id), TextOrEmpty(message), x_hex, y_hex, signature_hex);
    });
}

// IniSM2 seeds as well, through BuildCurve. Neither this nor GetRnd tests for a curve.
JPLENOX_API void IniRnd(void) { sub_sm2::SeedWithTime(); }

JPLENOX_API int GetRnd(void) { return sub_sm2::RandomByte(); }

JPLENOX_API int SM2Enc(const unsigned char* plain, int len, unsigned char* out, const char* x_hex,
                       const char* y_hex) {
    if (!sub_sm2::CurveReady()) return ErrSM2Group;
    // A null plain text is accepted when the length is 0 or less.
    if (out == nullptr || (plain == nullptr && len > 0)) return ErrArgument;
    return Guarded([=] { return sub_sm2::Encrypt(plain, len, out, x_hex, y_hex); });
}

JPLENOX_API int SM2Dec(const unsigned char* cipher, int size, unsigned char* out, const char* priv_hex) {
    if (!sub_sm2::CurveReady()) return ErrSM2Group;
    if (cipher == nullptr || out == nullptr) return ErrArgument;
    return Guarded([=] { return sub_sm2::Decrypt(cipher, size, out, priv_hex); });
}

JPLENOX_API int SM2EncString(const char* text, char* out_hex, const char* x_hex, const char* y_hex) {
    if (!sub_sm2::CurveReady()) return ErrSM2Group;
    // Unlike the message in SM2Sign, a null text is refused rather than taken as empty.
    if (text == nullptr || out_hex == nullptr) return ErrArgument;
    return Guarded([=] { return sub_sm2::EncryptText(text, out_hex, x_hex, y_hex); });
}

}  // extern "C"

JPLENOX_API int SM2DecString(char* hex, char* out, char* priv_hex) {
    if (!sub_sm2::CurveReady()) return ErrSM2Group;
    if (hex == nullptr || out == nullptr) return ErrArgument;
    return Guarded([=] { return sub_sm2::DecryptText(hex, out, priv_hex); });
}
