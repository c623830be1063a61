// What every native method of class com.vantoria.jplenox shares: Java
// Strings and byte arrays crossing into the library and back, the result
// rule, and the process-wide values that outlive a call.
//
// A method takes its arguments as the objects below, runs its operation only
// when every one was taken, and builds its Java result with the helpers at
// the end. A null String or array, or a length that does not fit its array,
// is refused with ErrArgument in LastError and the method's failure form:
// null, the empty String, 0, false, or an array of zeros.
//
//   JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_SetID(JNIEnv* env, jclass, jstring id_hex, jstring path) {
//       return jni_frame::CodeOfMember(env, GlobalK5, &K5::SetID, id_hex, path);
//   }
//
// For the other kinds of result, WithTexts, StringWithTexts and
// BytesWithTexts; a method that takes a byte[] holds it as JavaBytes inside
// CodeMethod and tests it with AllPresent.
#pragma once

#include <jni.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "k5_result_codes.h"

namespace jni_frame {

// ---- the process-wide values -------------------------------------------
// Shared by every thread of the process: each load or store is whole and
// free of data races, and the last store wins. An operation works on a copy
// (load, run, store back) so that no lock is held across device traffic.

constexpr std::size_t kBufSize = 512;
constexpr std::size_t kEncBlockSize = 8;
constexpr std::size_t kKeyTextSize = 65;  // 64 hex digits and a NUL

using BufBytes = std::array<unsigned char, kBufSize>;
using EncBlock = std::array<unsigned char, kEncBlockSize>;
using KeyText = std::array<char, kKeyTextSize>;
struct GeneratedKeyTexts {
    KeyText private_key{};
    KeyText public_x{};
    KeyText public_y{};
};

int LastError() noexcept;
void StoreLastError(int code) noexcept;
// Stores the code and gives it back: the result of a method of the code kind.
int StoreCode(int code) noexcept;

BufBytes LoadBuf() noexcept;
// The first count bytes of bytes (at most the whole buffer) from position 0.
void StoreBuf(const BufBytes& bytes, std::size_t count) noexcept;
EncBlock LoadEncBufIn() noexcept;
EncBlock LoadEncBufOut() noexcept;
void StoreEncBufOut(const EncBlock& block) noexcept;
GeneratedKeyTexts LoadKeyTexts() noexcept;
void StoreKeyTexts(const GeneratedKeyTexts& texts) noexcept;

// ---- arguments ----------------------------------------------------------

// A Java String as a NUL-terminated UTF-8 text, released with the object.
// The buffer is zero-filled past the text and has room for the longest UTF-8
// form (3 bytes per UTF-16 unit); a lone surrogate becomes U+FFFD. A null
// String, or one whose characters cannot be taken, is not present.
class JavaText {
public:
    JavaText(JNIEnv* env, jstring string) noexcept;
    JavaText(const JavaText&) = delete;
    JavaText& operator=(const JavaText&) = delete;

    bool present() const noexcept { return !bytes_.empty(); }
    // The text; the empty text when not present.
    const char* c_str() const noexcept { return present() ? bytes_.data() : ""; }
    // Its length in bytes, up to its first NUL.
    std::size_t size() const noexcept;

private:
    std::vector<char> bytes_;
};

// The elements of a Java byte[] lent to one operation, which uses count of
// them; they are copied back and released with the object. A null array, a
// negative count or one beyond the array's length is not present.
class JavaBytes {
public:
    JavaBytes(JNIEnv* env, jbyteArray array, jint count) noexcept;
    ~JavaBytes();
    JavaBytes(const JavaBytes&) = delete;
    JavaBytes& operator=(const JavaBytes&) = delete;

    bool present() const noexcept { return elements_ != nullptr; }
    unsigned char* data() const noexcept { return reinterpret_cast<unsigned char*>(elements_); }
    std::size_t size() const noexcept { return count_; }

private:
    JNIEnv* env_;
    jbyteArray array_;
    jbyte* elements_ = nullptr;
    std::size_t count_ = 0;
};

// The zero-filled result buffer of a byte[] method: Java gets all of it,
// whatever the operation left. A negative length, or a buffer there is no
// memory for, is not present. Even a length of 0 has storage, so an
// operation never gets a null buffer.
class ResultBytes {
public:
    explicit ResultBytes(jint length) noexcept;

    bool present() const noexcept { return present_; }
    unsigned char* data() noexcept { return bytes_.data(); }
    std::size_t size() const noexcept { return length_; }
    // An array of the buffer's bytes, or of as many zeros when it is not
    // present; null only when Java has no room for it.
    jbyteArray ToJava(JNIEnv* env) const noexcept;

private:
    std::vector<unsigned char> bytes_;
    std::size_t length_ = 0;
    bool present_;
};

template <class... Taken>
bool AllPresent(const Taken&... taken) noexcept {
    return (taken.present() && ...);
}

// The way out when an argument was not taken: stores ErrArgument and gives
// the method's failure form.
template <class Failure>
Failure Refuse(Failure failure) noexcept {
    StoreLastError(ErrArgument);
    return failure;
}

// The argument forms the operations take: addresses and lengths as 16-bit
// numbers, byte values as their low 8 bits.
inline std::uint16_t Low16(jint value) noexcept { return static_cast<std::uint16_t>(value); }
inline unsigned char LowByte(jint value) noexcept { return static_cast<unsigned char>(value); }

// ---- results ------------------------------------------------------------

// A text of at most capacity bytes, ending at its first NUL, as a String;
// bytes that are no UTF-8 become U+FFFD. Null when Java has no room, or
// when the library has no memory to convert it, which stores ErrArgument.
jstring JavaString(JNIEnv* env, const char* text, std::size_t capacity) noexcept;
jstring EmptyString(JNIEnv* env) noexcept;
// A String-or-null method's result: stores the code, then the text as a
// String when it is 0, else null.
jstring StringOrNull(JNIEnv* env, int code, const char* text, std::size_t capacity) noexcept;
// An array of length zero bytes (none for a negative length): the failure
// form of a byte[] method, made without memory of the library's own.
jbyteArray ZeroArray(JNIEnv* env, jint length) noexcept;

// Runs a method's body; should anything in it throw, ErrArgument is stored
// and the method gives failure() instead, so no C++ exception reaches Java.
template <class Body, class Failure>
auto Shielded(Body&& body, Failure&& failure) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        StoreLastError(ErrArgument);
        return failure();
    }
}

// A method of the code kind: body gives the code, which is stored and
// returned.
template <class Body>
jint CodeMethod(Body&& body) noexcept {
    return Shielded([&] { return static_cast<jint>(StoreCode(body())); }, [] { return jint{ErrArgument}; });
}

// A method whose Strings are all it takes from Java (ints it captures):
// op(texts...) gives the method's result when every String was taken; else
// ErrArgument is stored and the method gives failure.
template <class Failure, class Op, class... Strings>
Failure WithTexts(JNIEnv* env, Failure failure, Op&& op, Strings... strings) noexcept {
    return Shielded(
        [&]() -> Failure {
            const std::array<JavaText, sizeof...(Strings)> texts{JavaText(env, strings)...};
            for (const JavaText& text : texts) {
                if (!text.present()) return Refuse(failure);
            }
            return std::apply([&](const auto&... text) { return op(text.c_str()...); }, texts);
        },
        [&] { return failure; });
}

// The same for the always-String kind: op(texts...) gives the String; the
// empty String when a String was not taken or op made none.
template <class Op, class... Strings>
jstring StringWithTexts(JNIEnv* env, Op&& op, Strings... strings) noexcept {
    const jstring result = WithTexts(env, jstring{nullptr}, op, strings...);
    return result != nullptr ? result : EmptyString(env);
}

// The same for the byte[] kind: op(out, texts...) fills a zero-filled
// buffer of length bytes (and stores its code), and Java gets the whole
// buffer whatever op left; length zeros when a String was not taken, the
// length is negative or the buffer cannot be made.
template <class Op, class... Strings>
jbyteArray BytesWithTexts(JNIEnv* env, jint length, Op&& op, Strings... strings) noexcept {
    const jbyteArray result = WithTexts(
        env, jbyteArray{nullptr},
        [&](const auto*... texts) -> jbyteArray {
            ResultBytes out(length);
            if (!out.present()) return Refuse(jbyteArray{nullptr});
            op(out.data(), texts...);
            return out.ToJava(env);
        },
        strings...);
    return result != nullptr ? result : ZeroArray(env, length);
}

// The same for the code kind: op(texts...) gives the code.
template <class Op, class... Strings>
jint CodeWithTexts(JNIEnv* env, Op&& op, Strings... strings) noexcept {
    return WithTexts(
        env, jint{ErrArgument},
        [&](const auto*... texts) { return static_cast<jint>(StoreCode(op(texts...))); }, strings...);
}

// A code method of Strings alone whose operation is a member of device
// taking their texts in the same order.
template <class Device, class Member, class... Strings>
jint CodeOfMember(JNIEnv* env, const Device& device, Member member, Strings... strings) noexcept {
    return CodeWithTexts(env, [&](const auto*... texts) { return (device.*member)(texts...); }, strings...);
}

}  // namespace jni_frame
