// The native methods of user memory, its texts, its passwords and the
// calculation area.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "com_vantoria_jplenox.h"
#include "jni_frame.h"
#include "k5.h"

namespace {

using jni_frame::CodeWithTexts;
using jni_frame::StringWithTexts;
using jni_frame::WithTexts;

// Addresses and lengths reach the operations as their low 16 bits.
std::int16_t Short(jint value) { return static_cast<std::int16_t>(jni_frame::Low16(value)); }

// The bytes a text read leaves up to the first zero, also after a failure.
// The buffer has room for every byte the length could ask for.
jstring ReadText(JNIEnv* env, jint addr, int length, jstring pw_high, jstring pw_low, jstring path) noexcept {
    return StringWithTexts(
        env,
        [&](const char* high, const char* low, const char* device) {
            // One byte more than the length keeps a zero behind a full read, and 512 is the floor:
            // length 600 gives 601 bytes, length 10 gives 512. A negative length also ends at 512,
            // so the size never goes below zero.
            std::vector<unsigned char> text(std::max(512, length + 1), 0);
            // The address is cut to 16 bits, so 0x12345 reads at 0x2345. The length was cut by the
            // caller and passes as an int.
            jni_frame::StoreLastError(GlobalK5.QReadString(text.data(), Short(addr), length, high, low, device));
            return jni_frame::JavaString(env, reinterpret_cast<const char*>(text.data()), text.size());
        },
        pw_high, pw_low, path);
}

// The text's length in bytes when it was written, else the code; an empty
// text is not sent and leaves LastError as it was.
jint WriteText(JNIEnv* env, jstring text, jint addr, jstring pw_high, jstring pw_low, jstring path) noexcept {
    // ErrArgument is the answer when the texts cannot be taken, so it is not mistaken for the 0 of
    // an empty text.
    return WithTexts(
        env, jint{ErrArgument},
        [&](const char* bytes, const char* high, const char* low, const char* device) {
            // Leaves before the key is reached, so the address and the passwords are not tried: 0
            // here does not show that they are right.
            if (*bytes == '\0') return jint{0};
            const int code = jni_frame::StoreCode(GlobalK5.QWriteString(bytes, Short(addr), high, low, device));
            // The length leaves out the closing NUL and counts bytes, not Java characters, so it
            // can exceed the String's length when a character takes several bytes.
            return static_cast<jint>(code != ErrNone ? code : static_cast<int>(std::strlen(bytes)));
        },
        text, pw_high, pw_low, path);
}

// A transfer of len bytes at addr through a copy of Buf; a read's bytes are
// stored back from position 0 (keep).
template <class Transfer>
jint OnBuf(JNIEnv* env, jint addr, jint len, jstring pw_high, jstring pw_low, jstring path, bool keep,
           Transfer&& transfer) noexcept {
    // QReadEx and QWriteEx differ only in the transfer and in keep, so the loading of Buf and the
    // cutting of addr and len stay the same for both.
    return CodeWithTexts(
        env,
        [&](const char* high, const char* low, const char* device) {
            // The transfer works on this copy, and the shared Buf changes only through StoreBuf
            // below.
            jni_frame::BufBytes buf = jni_frame::LoadBuf();
            const int code = transfer(buf.data(), Short(addr), Short(len), high, low, device);
            // Runs whatever the code is, so after a failed read the copy's first bytes are still
            // stored. A length that turns negative in 16 bits stores nothing: 0x8000 becomes
            // -32768 and then 0, while 0x10010 becomes 16.
            if (keep) jni_frame::StoreBuf(buf, static_cast<std::size_t>(std::max<int>(Short(len), 0)));
            return code;
        },
        pw_high, pw_low, path);
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_QRead(JNIEnv* env, jclass, jint addr, jstring pw_high, jstring pw_low,
                                                       jstring path) {
    // The answer is the byte itself, so a stored 0 and a failed read give the same number and
    // LastError has to decide.
    return WithTexts(
        env, jint{0},
        [&](const char* high, const char* low, const char* device) {
            unsigned char value = 0;
            jni_frame::StoreLastError(GlobalK5.QRead(&value, Short(addr), high, low, device));
            // The byte is unsigned, so the result lies between 0 and 255: 0xC8 gives 200, not -56.
            return jint{value};
        },
        pw_high, pw_low, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_QWrite(JNIEnv* env, jclass, jint value, jint addr, jstring pw_high,
                                                        jstring pw_low, jstring path) {
    return CodeWithTexts(
        env,
        [&](const char* high, const char* low, const char* device) {
            // Only the address is cut to 16 bits; the value is handed on as Java gave it.
            return GlobalK5.QWrite(value, Short(addr), high, low, device);
        },
        pw_high, pw_low, path);
}

// The bytes read stand in Buf from position 0.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_QReadEx(JNIEnv* env, jclass, jint addr, jint len, jstring pw_high,
                                                         jstring pw_low, jstring path) {
    // The pack stands for the address, the length, both password halves and the path, in the order
    // OnBuf passes them. The wrapper lambda lets OnBuf treat the read and the write alike.
    return OnBuf(env, addr, len, pw_high, pw_low, path, true, [](unsigned char* buf, auto... args) {
        return GlobalK5.QReadEx(buf, args...);
    });
}

// Writes Buf from position 0.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_QWriteEx(JNIEnv* env, jclass, jint addr, jint len, jstring pw_high,
                                                          jstring pw_low, jstring path) {
    // With keep false the copy is dropped after the transfer, so a write leaves Buf as it was.
    return OnBuf(env, addr, len, pw_high, pw_low, path, false, [](unsigned char* buf, auto... args) {
        return GlobalK5.QWriteEx(buf, args...);
    });
}

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_NewReadString(JNIEnv* env, jclass, jint addr, jint len,
                                                                  jstring pw_high, jstring pw_low, jstring path) {
    // Takes the length whole, where QReadString below takes one less; a caller moving between the
    // two has to adjust len by one.
    return ReadText(env, addr, Short(len), pw_high, pw_low, path);
}

// One byte fewer than asked is read.
JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_QReadString(JNIEnv* env, jclass, jint addr, jint len,
                                                                jstring pw_high, jstring pw_low, jstring path) {
    // The 1 is taken off after the cut and as an int, so nothing wraps: 11 reads 10 bytes, 0
    // passes -1, and 0x8000 passes -32769. ReadText's 512-byte floor covers the negative cases.
    return ReadText(env, addr, Short(len) - 1, pw_high, pw_low, path);
}

// Does exactly what QWriteString below does; a change to WriteText reaches both.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_NewWriteString(JNIEnv* env, jclass, jstring text, jint addr,
                                                                jstring pw_high, jstring pw_low, jstring path) {
    return WriteText(env, text, addr, pw_high, pw_low, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_QWriteString(JNIEnv* env, jclass, jstring text, jint addr,
                                                              jstring pw_high, jstring pw_low, jstring path) {
    return WriteText(env, text, addr, pw_high, pw_low, path);
}

// The pw pair goes before the new pair, high before low in each. The four Strings look alike to
// the compiler, so this order has to be kept by hand, here and in the two methods below.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_SetReadPassword(JNIEnv* env, jclass, jstring pw_high, jstring pw_low,
                                                                 jstring new_high, jstring new_low, jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::SetReadPassword, pw_high, pw_low, new_high, new_low, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_SetWritePassword(JNIEnv* env, jclass, jstring pw_high,
                                                                  jstring pw_low, jstring new_high, jstring new_low,
                                                                  jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::SetWritePassword, pw_high, pw_low, new_high, new_low, path);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_SetCal(JNIEnv* env, jclass, jstring pw_high, jstring pw_low,
                                                        jstring new_high, jstring new_low, jstring path) {
    return jni_frame::CodeOfMember(env, GlobalK5, &K5::SetCal, pw_high, pw_low, new_high, new_low, path);
}

}  // extern "C"
