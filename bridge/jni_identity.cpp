// The native methods of the key's identity, versions, reset and settings.
#include <cstdint>

#include "com_vantoria_jplenox.h"
#include "jni_frame.h"
#include "k5.h"

namespace {

using jni_frame::CodeWithTexts;
using jni_frame::WithTexts;

// A value method on the path: the value the operation read, 0 when it read
// none; the code only in LastError.
template <class Read>
jint ValueRead(JNIEnv* env, jstring path, Read&& read) noexcept {
    // Java gets 0 both for a stored zero and for a read that gave nothing, so a caller that must
    // tell them apart has to look at LastError after the call.
    return WithTexts(
        env, jint{0},
        [&](const char* device) {
            // The zero is what goes back when the read fails before it writes here.
            std::uint32_t value = 0;
            // The read runs as the argument of StoreLastError, so value is already filled when the
            // next line returns it.
            jni_frame::StoreLastError(read(&value, device));
            // The 32 bits are kept and only the sign changes: 0xFFFFFFFF reaches Java as -1, and a
            // caller that wants the unsigned number has to widen and mask it.
            return static_cast<jint>(value);
        },
        path);
}

// One word of the key ID: the second when second is set, else the first.
jint IdWord(JNIEnv* env, jstring path, bool second) noexcept {
    // GetID gives both words in one call, so each use fetches the pair and keeps one. A caller
    // that wants the whole ID makes two calls, and the second replaces the LastError of the first.
    return ValueRead(env, path, [&](std::uint32_t* word, const char* device) {
        std::uint32_t other = 0;
        // The order of the two output pointers does the choosing: with second set, other takes the
        // first word and is dropped.
        return second ? GlobalK5.GetID(&other, word, device) : GlobalK5.GetID(word, &other, device);
    });
}

// A hex text read from the key, as a String only when the read succeeded.
template <std::size_t Size, class Read>
jstring HexOrNull(JNIEnv* env, jstring path, Read&& read) noexcept {
    return WithTexts(
        env, jstring{nullptr},
        [&](const char* device) {
            // Size counts the closing NUL, so 33 leaves room for 32 digits and 17 for 16. The zero
            // fill keeps the text ended when the read writes fewer.
            char text[Size] = {};
            // The read and the text pointer are arguments of the same call. Their order does not
            // matter, because the characters are looked at only inside StringOrNull, after the
            // read has returned.
            return jni_frame::StringOrNull(env, read(text, device), text, Size);
        },
        path);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_GetVersion(JNIEnv* env, jclass, jstring path) {
    return ValueRead(env, path, [](std::uint32_t* v, const char* device) { return GlobalK5.NT_GetVersion(v, device); });
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_GetVersionEx(JNIEnv* env, jclass, jstring path) {
    return ValueRead(env, path,
                     [](std::uint32_t* v, const char* device) { return GlobalK5.NT_GetVersionEx(v, device); });
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_GetFuncVer(JNIEnv* env, jclass, jstring path) {
    return ValueRead(env, path, [](std::uint32_t* v, const char* device) { return GlobalK5.GetFuncVer(v, device); });
}

// In a JNI symbol "_1" stands for an underscore, so this is GetID_1 in Java and the next one
// GetID_2. A change to the symbol breaks the link to the Java method.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_GetID_11(JNIEnv* env, jclass, jstring path) {
    return IdWord(env, path, false);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_GetID_12(JNIEnv* env, jclass, jstring path) {
    return IdWord(env, path, true);
}

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_GetChipID(JNIEnv* env, jclass, jstring path) {
    return HexOrNull<33>(env, path, [](char* text, const char* device) { return GlobalK5.GetChipID(text, device); });
}

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_GetProduceDate(JNIEnv* env, jclass, jstring path) {
    return HexOrNull<17>(env, path,
                         [](char* text, const char* device) { return GlobalK5.GetProduceDate(text, device); });
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_ReSet(JNIEnv* env, jclass, jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::ReSet, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_SetID(JNIEnv* env, jclass, jstring id_hex, jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::SetID, id_hex, path);
}

// The flag is not a text, so the lambda captures it and only the path goes through CodeWithTexts.
// Any nonzero jboolean becomes exactly 1.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_SetHidOnly(JNIEnv* env, jclass, jboolean hid_only, jstring path) {
    return CodeWithTexts(
        env, [&](const char* device) { return GlobalK5.SetHidOnly(hid_only ? 1 : 0, device); }, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_SetUReadOnly(JNIEnv* env, jclass, jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::SetUReadOnly, path);
}

}  // extern "C"
