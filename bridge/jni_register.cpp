// The native methods of the key's 4-byte data register.
#include <cstdint>

#include "com_vantoria_jplenox.h"
#include "jni_frame.h"
#include "k5.h"

namespace {

using jni_frame::CodeWithTexts;
using jni_frame::WithTexts;

using WriteThenRead = int (K5::*)(int, std::uint32_t*, const char*) const;

// A write and its read back: the value read, 0 when none was; the code only
// in LastError.
jint ReadBack(JNIEnv* env, jint value, jstring path, WriteThenRead operation) noexcept {
    // The four Ex methods share this body and differ only in the member they pass.
    return WithTexts(
        env, jint{0},
        [&](const char* device) {
            // Stays 0 when the operation fails before the value is read back.
            std::uint32_t result = 0;
            // The parentheses around GlobalK5.*operation are needed because a call binds tighter
            // than the member pointer operator.
            jni_frame::StoreLastError((GlobalK5.*operation)(value, &result, device));
            // A stored 0 and a failed read back look alike here; LastError tells them apart.
            return static_cast<jint>(result);
        },
        path);
}

}  // namespace

extern "C" {

// The register as a signed 32-bit number, widened: four 0xFF bytes are -1.
JNIEXPORT jlong JNICALL Java_com_vantoria_jplenox_sRead(JNIEnv* env, jclass, jstring path) {
    return WithTexts(
        env, jlong{0},
        [](const char* device) {
            std::uint32_t value = 0;
            jni_frame::StoreLastError(GlobalK5.sRead(&value, device));
            // The cast to a signed 32-bit number has to come before the widening: 0xFFFFFFFF gives
            // -1, while widening the unsigned value directly would give 4294967295.
            return jlong{static_cast<std::int32_t>(value)};
        },
        path);
}

// Only the code comes back; the Ex forms below return the register's value instead and leave the
// code in LastError.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_sWrite(JNIEnv* env, jclass, jint value, jstring path) {
    return CodeWithTexts(env, [&](const char* device) { return GlobalK5.sWrite(value, device); }, path);
}

// The "_12" of the symbol is an underscore and a 2, so Java sees sWrite_2.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_sWrite_12(JNIEnv* env, jclass, jint value, jstring path) {
    return CodeWithTexts(env, [&](const char* device) { return GlobalK5.sWrite_2(value, device); }, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_sWriteEx(JNIEnv* env, jclass, jint value, jstring path) {
    return ReadBack(env, value, path, &K5::sWriteEx);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_sWrite_12Ex(JNIEnv* env, jclass, jint value, jstring path) {
    return ReadBack(env, value, path, &K5::sWrite_2Ex);
}

// "_1New" is "_New" in Java. The member pointer must match WriteThenRead exactly, constness
// included, or this does not compile.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_sWriteEx_1New(JNIEnv* env, jclass, jint value, jstring path) {
    return ReadBack(env, value, path, &K5::sWriteEx_New);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_sWrite_12Ex_1New(JNIEnv* env, jclass, jint value, jstring path) {
    return ReadBack(env, value, path, &K5::sWrite_2Ex_New);
}

}  // extern "C"
