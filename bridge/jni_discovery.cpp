// The native methods that find keys and their drives.
#include "com_vantoria_jplenox.h"
#include "jni_frame.h"
#include "k5.h"

extern "C" {

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_FindPort(JNIEnv* env, jclass, jint index) {
    return jni_frame::Shielded(
        [&] {
            char path[K5::kPathBufferSize] = {};
            jni_frame::StoreLastError(GlobalK5.FindPort(index, path));
            return jni_frame::JavaString(env, path, sizeof path);
        },
        [&] { return jni_frame::EmptyString(env); });
}

}  // extern "C"
