// The native methods of the key's SM2 key pair, PIN, texts and signatures.
#include <cstdint>
#include <cstring>
#include <vector>

#include "com_vantoria_jplenox.h"
#include "jni_frame.h"
#include "k5.h"

namespace {

using jni_frame::CodeWithTexts;
using jni_frame::WithTexts;

// Chooses which of the three texts of one Get_SM2_PubKey call is turned into a String.
enum class PublicPart { X, Y, UserId };

// One part of the stored public half, as a String only when the read
// succeeded.
jstring PublicKeyPart(JNIEnv* env, jstring path, PublicPart part) noexcept {
    return WithTexts(
        env, jstring{nullptr},
        [&](const char* device) {
            // The call fills all three texts, so each needs its own full-size buffer even though
            // two are dropped. Fetching X, Y and the user name from Java therefore reads the key
            // three times.
            char x[K5::kSm2KeyTextSize] = {}, y[K5::kSm2KeyTextSize] = {}, user_id[K5::kSm2UserIdTextSize] = {};
            const int code = GlobalK5.Get_SM2_PubKey(x, y, user_id, device);
            // The same code goes with whichever part is chosen, so a failed read gives null for
            // each of them.
            if (part == PublicPart::X) return jni_frame::StringOrNull(env, code, x, sizeof x);
            if (part == PublicPart::Y) return jni_frame::StringOrNull(env, code, y, sizeof y);
            return jni_frame::StringOrNull(env, code, user_id, sizeof user_id);
        },
        path);
}

// Division rounded up, for counting blocks: with d = 128, n = 128 gives 1 and n = 129 gives 2,
// while n = 0 gives 0. d must not be zero.
std::size_t CeilDiv(std::size_t n, std::size_t d) { return (n + d - 1) / d; }

}  // namespace

extern "C" {

// The three texts stay for get_GenPriKey, get_GenPubKeyX and get_GenPubKeyY,
// also after a failure.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_StarGenKeyPair(JNIEnv* env, jclass, jstring path) {
    return CodeWithTexts(
        env,
        [](const char* device) {
            // The buffers start with the texts stored earlier, so what the call does not overwrite
            // keeps its former content instead of turning empty.
            jni_frame::GeneratedKeyTexts texts = jni_frame::LoadKeyTexts();
            const int code = GlobalK5.QV_GenKeyPair(texts.private_key.data(), texts.public_x.data(),
                                                    texts.public_y.data(), device);
            // Stored before the code is looked at by anyone, so the getters answer from this
            // call's buffers whatever its result.
            jni_frame::StoreKeyTexts(texts);
            return code;
        },
        path);
}

// Each "_1" in the symbol is an underscore: the Java name is Set_SM2_KeyPair. The private half
// comes first, then X, Y and the user name, all as Strings that the compiler cannot tell apart.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_Set_1SM2_1KeyPair(JNIEnv* env, jclass, jstring priv_hex, jstring x_hex,
                                                                   jstring y_hex, jstring user_id, jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::Set_SM2_KeyPair, priv_hex, x_hex, y_hex, user_id, path);
}

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_GetPubKeyX(JNIEnv* env, jclass, jstring path) {
    return PublicKeyPart(env, path, PublicPart::X);
}

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_GetPubKeyY(JNIEnv* env, jclass, jstring path) {
    return PublicKeyPart(env, path, PublicPart::Y);
}

// The 80 stored bytes up to the first zero, all 80 when none is.
JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_GetSm2UserName(JNIEnv* env, jclass, jstring path) {
    return PublicKeyPart(env, path, PublicPart::UserId);
}

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_SM2_1EncString(JNIEnv* env, jclass, jstring text, jstring path) {
    return WithTexts(
        env, jstring{nullptr},
        [&](const char* plain, const char* device) {
            const std::size_t n = std::strlen(plain);
            // The text counts with its NUL, n + 1 bytes, in blocks of up to 128 that each grow by
            // 97 bytes. Every byte takes two hex digits, and one more char closes the text. For n
            // = 5 that is 2 * (97 + 6) + 1 = 207. For n = 128 the NUL begins a second block: 2 *
            // (2 * 97 + 129) + 1 = 647.
            std::vector<char> hex(2 * (CeilDiv(n + 1, 128) * 97 + n + 1) + 1, '\0');
            // hex.data() is fetched twice in one call, which works because the vector is never
            // resized after its construction.
            return jni_frame::StringOrNull(env, GlobalK5.SM2_EncString(plain, hex.data(), device), hex.data(),
                                           hex.size());
        },
        text, path);
}

// Each slot of 225 cipher bytes gives at most 128 plain bytes, so the plain
// buffer holds 128 per slot begun and a NUL.
JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_SM2_1DecString(JNIEnv* env, jclass, jstring hex, jstring pin,
                                                                   jstring path) {
    return WithTexts(
        env, jstring{nullptr},
        [&](const char* digits, const char* pin_text, const char* device) {
            // Two digits make one cipher byte, and a slot begun counts as whole: 450 digits are
            // 225 bytes, one slot and a buffer of 129, while 452 digits begin a second slot and
            // need 257. An empty text still gets the one byte for the NUL.
            std::vector<unsigned char> plain(128 * CeilDiv(std::strlen(digits) / 2, 225) + 1, 0);
            const int code = GlobalK5.SM2_DecString(digits, plain.data(), pin_text, device);
            // Null after a failure, so partly deciphered bytes do not reach Java. The zero fill
            // ends the text after the last byte written.
            return jni_frame::StringOrNull(env, code, reinterpret_cast<const char*>(plain.data()), plain.size());
        },
        hex, pin, path);
}

// The old PIN goes before the new one; both are Strings, so a swap would compile.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_QvSetPin(JNIEnv* env, jclass, jstring old_pin, jstring new_pin,
                                                          jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::QvSetPin, old_pin, new_pin, path);
}

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_QvSign(JNIEnv* env, jclass, jstring message, jstring pin,
                                                           jstring path) {
    return WithTexts(
        env, jstring{nullptr},
        [&](const char* text, const char* pin_text, const char* device) {
            // The constant gives the size of the signature's text, and the same size bounds the
            // String made from it.
            char signature[K5::kSm2SignatureTextSize] = {};
            return jni_frame::StringOrNull(env, GlobalK5.QvSign(text, signature, pin_text, device), signature,
                                           sizeof signature);
        },
        message, pin, path);
}

// The key's verdict whenever the exchange took place, a refusal included.
JNIEXPORT jboolean JNICALL Java_com_vantoria_jplenox_QvVerfiy(JNIEnv* env, jclass, jstring user_id, jstring message,
                                                              jstring x_hex, jstring y_hex, jstring signature_hex,
                                                              jstring path) {
    // False has more than one meaning: the key refused the signature, or no verdict was obtained.
    // A caller has to read LastError to know which.
    return WithTexts(
        env, jboolean{JNI_FALSE},
        [](const char* id, const char* text, const char* x, const char* y, const char* signature,
           const char* device) -> jboolean {
            // Starting from 0 makes an exchange that never sets the verdict answer false, never
            // true.
            std::int32_t verdict = 0;
            jni_frame::StoreLastError(GlobalK5.QvVerfiy(id, text, x, y, signature, &verdict, device));
            // Any nonzero verdict counts as true. The lambda declares jboolean as its result
            // because JNI_TRUE and JNI_FALSE are plain int constants.
            return verdict != 0 ? JNI_TRUE : JNI_FALSE;
        },
        user_id, message, x_hex, y_hex, signature_hex, path);
}

}  // extern "C"
