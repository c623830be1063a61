// The native methods that find keys and their drives.
#include "com_vantoria_jplenox.h"
#include "jni_frame.h"
#include "k5.h"

namespace {

// A path search of the always-String kind: the path the search left, the
// empty String when it found none.
template <class Search>
jstring FoundPath(JNIEnv* env, Search&& search) noexcept {
    return jni_frame::StringWithTexts(env, [&] {
        char path[K5::kPathBufferSize] = {};
        jni_frame::StoreLastError(search(path));
        return jni_frame::JavaString(env, path, sizeof path);
    });
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_FindPort(JNIEnv* env, jclass, jint index) {
    return FoundPath(env, [&](char* path) { return GlobalK5.FindPort(index, path); });
}

// The index-th key that opens with the password.
JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_FindK5(JNIEnv* env, jclass, jint index, jstring password_hex) {
    return jni_frame::StringWithTexts(
        env,
        [&](const char* password) {
            return FoundPath(env, [&](char* path) { return GlobalK5.FindK5(index, password, path); });
        },
        password_hex);
}

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_FindU(JNIEnv* env, jclass, jint index) {
    return FoundPath(env, [&](char* path) { return GlobalK5.FindU(index, path); });
}

JNIEXPORT jboolean JNICALL Java_com_vantoria_jplenox_IsUReadOnly(JNIEnv* env, jclass, jstring drive) {
    return jni_frame::WithTexts(
        env, jboolean{JNI_FALSE},
        [](const char* text) -> jboolean {
            int flag = 0;
            jni_frame::StoreLastError(GlobalK5.IsUReadOnly(&flag, text));
            return flag != 0 ? JNI_TRUE : JNI_FALSE;
        },
        drive);
}

}  // extern "C"
