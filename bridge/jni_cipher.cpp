// The native methods of the key's block cipher and the host's TEA.
#include <algorithm>
#include <cstring>
#include <vector>

#include "com_vantoria_jplenox.h"
#include "jni_frame.h"
#include "k5.h"

namespace {

using jni_frame::CodeWithTexts;
using jni_frame::StringWithTexts;

// Room for the hex of a text of n bytes with its NUL, zero-filled to at least
// one block, and a NUL after the digits.
std::vector<char> HexRoom(std::size_t n) { return std::vector<char>(2 * std::max<std::size_t>(n + 1, 8) + 1, '\0'); }

using CalOperation = int (K5::*)(const unsigned char*, unsigned char*, const char*) const;
using EncipherOperation = int (K5::*)(const char*, char*, const char*) const;

// EncBufIn enciphered into EncBufOut, which keeps what the key answered even
// when it refused.
jint CalOnBlocks(JNIEnv* env, CalOperation operation, jstring path) noexcept {
    return CodeWithTexts(
        env,
        [&](const char* device) {
            const jni_frame::EncBlock in = jni_frame::LoadEncBufIn();
            jni_frame::EncBlock out = jni_frame::LoadEncBufOut();
            const int code = (GlobalK5.*operation)(in.data(), out.data(), device);
            jni_frame::StoreEncBufOut(out);
            return code;
        },
        path);
}

// The hex of the enciphered text; the empty String after a failure.
jstring EncipherText(JNIEnv* env, EncipherOperation operation, jstring text, jstring path) noexcept {
    return StringWithTexts(
        env,
        [&](const char* plain, const char* device) {
            std::vector<char> hex = HexRoom(std::strlen(plain));
            jni_frame::StoreLastError((GlobalK5.*operation)(plain, hex.data(), device));
            return jni_frame::JavaString(env, hex.data(), hex.size());
        },
        text, path);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_SetCal_12(JNIEnv* env, jclass, jstring key_hex, jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::SetCal_2, key_hex, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_SetCal_1New(JNIEnv* env, jclass, jstring key_hex, jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::SetCal_New, key_hex, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_Cal(JNIEnv* env, jclass, jstring path) {
    return CalOnBlocks(env, &K5::Cal, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_Cal_1New(JNIEnv* env, jclass, jstring path) {
    return CalOnBlocks(env, &K5::Cal_New, path);
}

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_EncString(JNIEnv* env, jclass, jstring text, jstring path) {
    return EncipherText(env, &K5::EncString, text, path);
}

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_EncString_1New(JNIEnv* env, jclass, jstring text, jstring path) {
    return EncipherText(env, &K5::EncString_New, text, path);
}

// Host only: the deciphered bytes up to the first zero; LastError is left
// alone unless a String is missing.
JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_DecString(JNIEnv* env, jclass, jstring hex, jstring key_hex) {
    return StringWithTexts(
        env,
        [&](const char* digits, const char* key) {
            std::vector<char> plain = HexRoom(std::strlen(digits));
            K5::DecString(digits, plain.data(), key);
            return jni_frame::JavaString(env, plain.data(), plain.size());
        },
        hex, key_hex);
}

}  // extern "C"
