// The Java frame: texts and byte arrays across the boundary, the
// process-wide values, and the native methods that touch only those values.
#include "jni_frame.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "com_vantoria_jplenox.h"
#include "utf8_sequence.h"

namespace jni_frame {
namespace {

// ---- the process-wide values -------------------------------------------

std::atomic<int> last_error{0};

// One lock for the byte values: every access copies a few hundred bytes at
// most and none waits for a key, so threads never queue behind device
// traffic.
struct SharedValues {
    std::mutex lock;
    BufBytes buf{};
    // Java writes enc_in through SetEncBuf and reads enc_out through GetEncBuf, so a byte just set
    // is not what a get returns; a cipher call in between fills enc_out.
    EncBlock enc_in{};
    EncBlock enc_out{};
    GeneratedKeyTexts key_texts{};
};
// Initialised at compile time, so no native call can come before its construction. A get before
// any set reads 0.
constinit SharedValues shared;

// The plain auto return type makes the result a copy, finished before the guard lets go. The
// access must neither call Locked again, as the mutex is not recursive, nor throw, as noexcept
// would end the process.
template <class Access>
auto Locked(Access&& access) noexcept {
    const std::lock_guard guard(shared.lock);
    return access(shared);
}

// A position is tested as unsigned, so negative positions are out of range.
bool InRange(jint pos, std::size_t size) { return static_cast<std::uint32_t>(pos) < size; }

// The member pointer picks the array and N follows from it, so the bound cannot drift from the
// storage: positions 0 to 511 for buf, 0 to 7 for enc_in.
template <std::size_t N>
jint SetShared(std::array<unsigned char, N> SharedValues::*place, jint pos, jint value) noexcept {
    if (!InRange(pos, N)) return StoreCode(ErrBufferSet);
    Locked([&](SharedValues& v) { (v.*place)[static_cast<std::size_t>(pos)] = LowByte(value); });
    // Success does not touch LastError, which keeps the code of an earlier call.
    return ErrNone;
}

template <std::size_t N>
jint GetShared(std::array<unsigned char, N> SharedValues::*place, jint pos) noexcept {
    if (!InRange(pos, N)) return StoreCode(ErrBufferGet);
    // The byte is unsigned, so 0xFF comes back as 255 and not as -1.
    return Locked([&](SharedValues& v) { return jint{(v.*place)[static_cast<std::size_t>(pos)]}; });
}

// ---- UTF-16 to UTF-8 ----------------------------------------------------

using k5::common::kReplacementCharacter;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Writes c and returns the place after it. The caller must have room for up to 4 bytes and pass no
// surrogate. U+20AC takes the third branch: E2 82 AC.
char* PutUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Writes at most 3 bytes per unit: a surrogate pair gives 4 bytes for 2.
void EncodeUtf8(const jchar* units, std::size_t count, char* out) {
    for (std::size_t i = 0; i < count; ++i) {
        char32_t c = units[i];
        if (IsHighSurrogate(c) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            c = kReplacementCharacter;
        }
        out = PutUtf8(c, out);
    }
}

// ---- UTF-8 to UTF-16 ----------------------------------------------------

void PutUtf16(char32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // Undoes the step in EncodeUtf8: 0x1F600 leaves 0xF600, whose upper bits 0x3D give D83D
        // and whose low ten bits 0x200 give DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// Each ill-formed part becomes one U+FFFD, as Java's own decoder does.
std::u16string DecodeUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const k5::common::Utf8Sequence sequence = k5::common::Utf8SequenceAt(text, i);
        PutUtf16(sequence.code_point, out);
        i += sequence.length;
    }
    return out;
}

// An array of count bytes: a copy of bytes, or the zeros Java fills every new
// array with when there are none, so that a failure form needs no memory of
// the library's own.
jbyteArray NewJavaArray(JNIEnv* env, const unsigned char* bytes, std::size_t count) noexcept {
    if (count > static_cast<std::size_t>(std::numeric_limits<jsize>::max())) return nullptr;
    const auto length = static_cast<jsize>(count);
    jbyteArray array = env->NewByteArray(length);
    if (array != nullptr && length > 0 && bytes != nullptr) {
        env->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte*>(bytes));
    }
    return array;
}

}  // namespace

int LastError() noexcept { return last_error.load(); }
void StoreLastError(int code) noexcept { last_error.store(code); }
int StoreCode(int code) noexcept {
    StoreLastError(code);
    return code;
}

BufBytes LoadBuf() noexcept {
    return Locked([](SharedValues& v) { return v.buf; });
}
// Bytes from count on keep their former values: a count of 16 changes positions 0 to 15 only, and
// a count of 600 is cut to 512.
void StoreBuf(const BufBytes& bytes, std::size_t count) noexcept {
    Locked([&](SharedValues& v) { std::copy_n(bytes.begin(), std::min(count, kBufSize), v.buf.begin()); });
}
EncBlock LoadEncBufIn() noexcept {
    return Locked([](SharedValues& v) { return v.enc_in; });
}
EncBlock LoadEncBufOut() noexcept {
    return Locked([](SharedValues& v) { return v.enc_out; });
}
void StoreEncBufOut(const EncBlock& block) noexcept {
    Locked([&](SharedValues& v) { v.enc_out = block; });
}
GeneratedKeyTexts LoadKeyTexts() noexcept {
    return Locked([](SharedValues& v) { return v.key_texts; });
}
// The three texts are replaced under one lock, so no load can mix the halves of two pairs.
void StoreKeyTexts(const GeneratedKeyTexts& texts) noexcept {
    Locked([&](SharedValues& v) { v.key_texts = texts; });
}

JavaText::JavaText(JNIEnv* env, jstring string) noexcept {
    if (string == nullptr) return;
    const jsize count = env->GetStringLength(string);
    const jchar* units = env->GetStringChars(string, nullptr);
    if (units == nullptr) return;
    try {
        // The extra byte is the NUL, and it also makes the empty String present, since its buffer
        // has size 1 and not 0. Two units get 7 bytes.
        bytes_.assign(3 * static_cast<std::size_t>(count) + 1, '\0');
        EncodeUtf8(units, static_cast<std::size_t>(count), bytes_.data());
    } catch (const std::bad_alloc&) {
        // An empty buffer is what present() reads as not taken, so running out of memory is
        // refused like a null String.
        bytes_.clear();
    }
    // Reached after success and after bad_alloc alike, so the characters are given back either
    // way.
    env->ReleaseStringChars(string, units);
}

// A U+0000 inside the Java String becomes a zero byte, so the length ends there although the
// buffer holds more.
std::size_t JavaText::size() const noexcept { return std::strlen(c_str()); }

JavaBytes::JavaBytes(JNIEnv* env, jbyteArray array, jint count) noexcept : env_(env), array_(array) {
    // The null test must come first, as GetArrayLength needs a real array. A count below the
    // array's length is accepted and a count of 0 too.
    if (array == nullptr || count < 0 || count > env->GetArrayLength(array)) return;
    // The whole array is borrowed, whatever count is; a null answer from Java leaves the object
    // not present.
    elements_ = env->GetByteArrayElements(array, nullptr);
    count_ = static_cast<std::size_t>(count);
}

JavaBytes::~JavaBytes() {
    // Mode 0 copies the elements back and frees them, so what an operation wrote reaches Java even
    // when it returned an error code.
    if (elements_ != nullptr) env_->ReleaseByteArrayElements(array_, elements_, 0);
}

ResultBytes::ResultBytes(jint length) noexcept
    : length_(static_cast<std::size_t>(std::max(length, jint{0}))), present_(length >= 0) {
    if (!present_) return;
    try {
        bytes_.assign(std::max<std::size_t>(length_, 1), 0);
    } catch (const std::bad_alloc&) {
        present_ = false;
    }
}

jbyteArray ResultBytes::ToJava(JNIEnv* env) const noexcept {
    return NewJavaArray(env, present_ ? bytes_.data() : nullptr, length_);
}

jstring JavaString(JNIEnv* env, const char* text, std::size_t capacity) noexcept {
    const char* end = std::find(text, text + capacity, '\0');
    try {
        const std::u16string units = DecodeUtf8(std::string_view(text, end));
        if (units.size() > static_cast<std::size_t>(std::numeric_limits<jsize>::max())) return nullptr;
        return env->NewString(reinterpret_cast<const jchar*>(units.c_str()), static_cast<jsize>(units.size()));
    } catch (const std::bad_alloc&) {
        // Else a text lost here would pass for the operation's success.
        StoreLastError(ErrArgument);
        return nullptr;
    }
}

jstring EmptyString(JNIEnv* env) noexcept { return JavaString(env, "", 1); }

jstring StringOrNull(JNIEnv* env, int code, const char* text, std::size_t capacity) noexcept {
    // After a failure the text is not read at all, so it may hold anything.
    return StoreCode(code) == ErrNone ? JavaString(env, text, capacity) : nullptr;
}

jbyteArray ZeroArray(JNIEnv* env, jint length) noexcept {
    return NewJavaArray(env, nullptr, static_cast<std::size_t>(std::max(length, jint{0})));
}

}  // namespace jni_frame


// ---- the native methods of the process-wide values ----------------------
// Defined with C linkage, as the generated header declares them, so that a
// signature that differs from the Java declaration is a compile error.

namespace {

using namespace jni_frame;

jstring KeyTextString(JNIEnv* env, KeyText GeneratedKeyTexts::*text) noexcept {
    // Each getter loads the texts anew, so three getter calls give one matching pair only if no
    // other pair is stored between them.
    const GeneratedKeyTexts texts = LoadKeyTexts();
    return JavaString(env, (texts.*text).data(), kKeyTextSize);
}

}  // namespace

extern "C" {

// In a JNI name _1 stands for an underscore, so the Java method is get_LastError. Reading the code
// does not reset it.
JNIEXPORT jlong JNICALL Java_com_vantoria_jplenox_get_1LastError(JNIEnv*, jclass) { return LastError(); }

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_SetBuf(JNIEnv*, jclass, jint pos, jint value) {
    return SetShared(&SharedValues::buf, pos, value);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_GetBuf(JNIEnv*, jclass, jint pos) {
    return GetShared(&SharedValues::buf, pos);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_SetEncBuf(JNIEnv*, jclass, jint pos, jint value) {
    return SetShared(&SharedValues::enc_in, pos, value);
}

JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_GetEncBuf(JNIEnv*, jclass, jint pos) {
    return GetShared(&SharedValues::enc_out, pos);
}

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_get_1GenPriKey(JNIEnv* env, jclass) {
    return KeyTextString(env, &GeneratedKeyTexts::private_key);
}

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_get_1GenPubKeyX(JNIEnv* env, jclass) {
    return KeyTextString(env, &GeneratedKeyTexts::public_x);
}

JNIEXPORT jstring JNICALL Java_com_vantoria_jplenox_get_1GenPubKeyY(JNIEnv* env, jclass) {
    return KeyTextString(env, &GeneratedKeyTexts::public_y);
}

// The library keeps no key handle between calls, so there is nothing to close.
JNIEXPORT jint JNICALL Java_com_vantoria_jplenox_CloseUsbHandle(JNIEnv*, jclass) { return ErrNone; }

}  // extern "C"
