// The native methods of downloaded programs: the download, the download key,
// running and continuing, variables and API parameters.
#include <cstdint>
#include <string>

#include "com_vantoria_jplenox.h"
#include "jni_frame.h"
#include "k5.h"

namespace {

using jni_frame::CodeWithTexts;

// A code method that sends count bytes of a Java array: op(bytes, count,
// path text) runs when the array holds count bytes and the path was taken.
template <class Op>
jint CodeWithBytes(JNIEnv* env, jbyteArray data, jint count, jstring path, Op&& op) noexcept {
    return jni_frame::CodeMethod([&] {
        const jni_frame::JavaText device(env, path);
        const jni_frame::JavaBytes bytes(env, data, count);
        if (!jni_frame::AllPresent(device, bytes)) return int{ErrArgument};
        return op(bytes.data(), static_cast<std::uint32_t>(bytes.size()), device.c_str());
    });
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_DownLoadData(JNIEnv* env, jclass, jboolean flag, jbyteArray data,
                                                              jint len, jstring path) {
    return CodeWithBytes(env, data, len, path, [&](const unsigned char* bytes, std::uint32_t count, const char* device) {
        return GlobalK5.DownLoadData(flag ? 1 : 0, bytes, count, device);
    });
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_DownLoadBinFile(JNIEnv* env, jclass, jboolean flag, jstring file,
                                                                 jstring path) {
    return CodeWithTexts(
        env, [&](const char* name, const char* device) { return GlobalK5.DownLoadBinFile(flag ? 1 : 0, name, device); },
        file, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_RunFuntion(JNIEnv* env, jclass, jstring name, jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::RunFuntion, name, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_ContinuRun(JNIEnv* env, jclass, jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::ContinuRun, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_SetVar(JNIEnv* env, jclass, jbyteArray data, jint addr, jint count,
                                                        jstring path) {
    return CodeWithBytes(env, data, count, path, [&](const unsigned char* bytes, std::uint32_t n, const char* device) {
        return GlobalK5.SetVar(bytes, addr, n, device);
    });
}

JNIEXPORT jbyteArray JNICALL Java_com_vantoria_jplenox_GetVar(JNIEnv* env, jclass, jint addr, jint len, jstring path) {
    return jni_frame::BytesWithTexts(
        env, len,
        [&](unsigned char* out, const char* device) {
            jni_frame::StoreLastError(GlobalK5.GetVar(out, addr, static_cast<std::uint32_t>(len), device));
        },
        path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_SetApiParam(JNIEnv* env, jclass, jbyteArray data, jint len,
                                                             jstring path) {
    return CodeWithBytes(env, data, len, path, [](const unsigned char* bytes, std::uint32_t n, const char* device) {
        return GlobalK5.SetApiParam(bytes, n, device);
    });
}

// The key's parameters up to the length Java asked for; a longer block is
// cut there.
JNIEXPORT jbyteArray JNICALL Java_com_vantoria_jplenox_GetApiParam(JNIEnv* env, jclass, jint len, jstring path) {
    return jni_frame::BytesWithTexts(
        env, len,
        [&](unsigned char* out, const char* device) {
            jni_frame::StoreLastError(GlobalK5.GetApiParam(out, device, static_cast<std::uint32_t>(len)));
        },
        path);
}

// The input enciphered into a file of the input's name with ".enc"
// appended: that name on success, the empty String on failure.
JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_EncBinFile(JNIEnv* env, jclass, jstring in_file, jstring key_text) {
    return jni_frame::StringWithTexts(
        env,
        [&](const char* input, const char* key) {
            const std::string output = std::string(input) + ".enc";
            const int code = jni_frame::StoreCode(GlobalK5.EncBinFile(input, output.c_str(), key));
            return code == ErrNone ? jni_frame::JavaString(env, output.c_str(), output.size())
                                   : jni_frame::EmptyString(env);
        },
        in_file, key_text);
}

// The 16 hex digits the key answered, also after a failure.
JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_SetDownLodKey(JNIEnv* env, jclass, jstring old_key,
                                                                  jstring new_key, jstring path) {
    return jni_frame::StringWithTexts(
        env,
        [&](const char* old_text, const char* new_text, const char* device) {
            char hex[17] = {};
            jni_frame::StoreLastError(GlobalK5.SetDownLodKey(old_text, new_text, hex, device));
            return jni_frame::JavaString(env, hex, sizeof hex);
        },
        old_key, new_key, path);
}

}  // extern "C"
