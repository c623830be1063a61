// The native methods of key open and close and of the guarded storage.
#include <cstdint>

#include "com_vantoria_jplenox.h"
#include "jni_frame.h"
#include "k5.h"

extern "C" {

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_OpenKey(JNIEnv* env, jclass, jstring password_hex, jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::OpenKey, password_hex, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_CloseKey(JNIEnv* env, jclass, jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::CloseKey, path);
}

// Three texts and a byte array have to be taken together here, so the steps are written out inside
// CodeMethod instead of being left to CodeOfMember, which the text-only methods use.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_WriteEprom(JNIEnv* env, jclass, jbyteArray data, jint addr,
                                                            jint count, jstring pw_high, jstring pw_low, jstring path) {
    return jni_frame::CodeMethod([&] {
        // These objects must outlive the WriteEprom call, since the pointers from c_str() and
        // data() are used by it. They are released when the lambda ends, on the early return too.
        const jni_frame::JavaText high(env, pw_high), low(env, pw_low), device(env, path);
        const jni_frame::JavaBytes bytes(env, data, count);
        // This check comes before any pointer is taken from the four objects. int{} gives this
        // return the same type as the one below, which a lambda without a declared return type
        // requires.
        if (!jni_frame::AllPresent(high, low, device, bytes)) return int{ErrArgument};
        // The length sent is that of the bytes taken, not a second use of Java's count.
        return GlobalK5.WriteEprom(bytes.data(), addr, static_cast<std::uint32_t>(bytes.size()), high.c_str(),
                                   low.c_str(), device.c_str());
    });
}

JNIEXPORT jbyteArray JNICALL Java_com_vantoria_jplenox_ReadEprom(JNIEnv* env, jclass, jint addr, jint len,
                                                                 jstring pw_high, jstring pw_low, jstring path) {
    // The lambda's text parameters follow out in the same order as the strings listed after it:
    // high, low, path.
    return jni_frame::BytesWithTexts(
        env, len,
        [&](unsigned char* out, const char* high, const char* low, const char* device) {
            // The return value is the array, so the code can reach Java only through LastError.
            jni_frame::StoreLastError(
                GlobalK5.ReadEprom(out, addr, static_cast<std::uint32_t>(len), high, low, device));
        },
        pw_high, pw_low, path);
}

// All five arguments are Strings, so a swapped pair would still compile. They have to stay in the
// order of the member's parameters, high before low in each pair and the path last.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_NewSetReadPassword(JNIEnv* env, jclass, jstring high1, jstring low1,
                                                                    jstring high2, jstring low2, jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::NewSetReadPassword, high1, low1, high2, low2, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_NewSetWritePassword(JNIEnv* env, jclass, jstring high1, jstring low1,
                                                                     jstring high2, jstring low2, jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::NewSetWritePassword, high1, low1, high2, low2, path);
}

}  // extern "C"
