/*
 * Fills a JNI function table with static functions that work on C++ strings and vectors instead of
 * a Java heap. Code under test calls through the environment pointer, and an entry that needs
 * state casts that pointer back to the fake with Of. Handles are addresses of objects kept in two
 * deques, so they live until the fake is destroyed. Lending adds one to outstanding_, giving back
 * takes one off, and the destructor expects zero. While fail_allocations_ is set, the entries that
 * lend or create return null.
 */
#include "fake_jni.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

// Deriving from the JNI handle type makes the object's own address the jstring, so Units gets back
// to the text with a static_cast and no lookup.
struct FakeJni::StringObject : _jstring {
    explicit StringObject(std::u16string_view u) : units(u) {}
    std::u16string units;
};

struct FakeJni::ArrayObject : _jbyteArray {
    explicit ArrayObject(const std::vector<jbyte>& b) : bytes(b) {}
    std::vector<jbyte> bytes;
};

FakeJni::FakeJni() {
    // table_ is value-initialized, so a slot not set here stays null and calling it crashes; code
    // that starts to use another JNI function needs its entry added.
    table_.GetStringLength = &FakeJni::GetStringLength;
    table_.GetStringChars = &FakeJni::GetStringChars;
    table_.ReleaseStringChars = &FakeJni::ReleaseStringChars;
    table_.NewString = &FakeJni::NewString;
    table_.GetArrayLength = &FakeJni::GetArrayLength;
    table_.NewByteArray = &FakeJni::NewByteArray;
    table_.GetByteArrayElements = &FakeJni::GetByteArrayElements;
    table_.ReleaseByteArrayElements = &FakeJni::ReleaseByteArrayElements;
    table_.SetByteArrayRegion = &FakeJni::SetByteArrayRegion;
    functions = &table_;
}

FakeJni::~FakeJni() { EXPECT_EQ(outstanding_, 0) << "characters or elements never given back"; }

// A deque keeps its elements in place when it grows at the end, so handles given out earlier stay
// valid. fail_allocations_ isn't consulted here, so a test can still make arguments while the JNI
// calls fail.
jstring FakeJni::String(std::u16string_view units) { return &strings_.emplace_back(units); }

jbyteArray FakeJni::Array(const std::vector<jbyte>& bytes) { return &arrays_.emplace_back(bytes); }

const std::u16string& FakeJni::Units(jstring string) { return static_cast<StringObject*>(string)->units; }

const std::vector<jbyte>& FakeJni::Bytes(jbyteArray array) { return static_cast<ArrayObject*>(array)->bytes; }

jsize JNICALL FakeJni::GetStringLength(JNIEnv*, jstring string) {
    return static_cast<jsize>(Units(string).size());
}

const jchar* JNICALL FakeJni::GetStringChars(JNIEnv* env, jstring string, jboolean* is_copy) {
    if (Of(env).fail_allocations_) return nullptr;
    const std::u16string& units = Units(string);
    // No NUL follows the units, as in JNI. An empty String still gets a non-null pointer from new,
    // which keeps it apart from a failed call.
    auto* copy = new jchar[units.size()];
    std::copy(units.begin(), units.end(), copy);
    if (is_copy != nullptr) *is_copy = JNI_TRUE;
    ++Of(env).outstanding_;
    return copy;
}

void JNICALL FakeJni::ReleaseStringChars(JNIEnv* env, jstring, const jchar* chars) {
    delete[] chars;
    --Of(env).outstanding_;
}

jstring JNICALL FakeJni::NewString(JNIEnv* env, const jchar* units, jsize count) {
    if (Of(env).fail_allocations_) return nullptr;
    EXPECT_GE(count, 0);
    return Of(env).String(std::u16string_view(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(count)));
}

jsize JNICALL FakeJni::GetArrayLength(JNIEnv*, jarray array) {
    return static_cast<jsize>(Bytes(static_cast<jbyteArray>(array)).size());
}

jbyteArray JNICALL FakeJni::NewByteArray(JNIEnv* env, jsize length) {
    if (Of(env).fail_allocations_) return nullptr;
    EXPECT_GE(length, 0);
    // The vector's elements start at zero, as those of a new Java array do.
    return Of(env).Array(std::vector<jbyte>(static_cast<std::size_t>(length)));
}

jbyte* JNICALL FakeJni::GetByteArrayElements(JNIEnv* env, jbyteArray array, jboolean* is_copy) {
    if (Of(env).fail_allocations_) return nullptr;
    const std::vector<jbyte>& bytes = Bytes(array);
    auto* copy = new jbyte[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), copy);
    if (is_copy != nullptr) *is_copy = JNI_TRUE;
    ++Of(env).outstanding_;
    return copy;
}

void JNICALL FakeJni::ReleaseByteArrayElements(JNIEnv* env, jbyteArray array, jbyte* elements, jint mode) {
    std::vector<jbyte>& bytes = static_cast<ArrayObject*>(array)->bytes;
    // Mode 0 copies back and frees, JNI_COMMIT copies back but leaves the elements lent and
    // counted, and JNI_ABORT frees without copying.
    if (mode != JNI_ABORT) std::copy_n(elements, bytes.size(), bytes.begin());
    if (mode != JNI_COMMIT) {
        delete[] elements;
        --Of(env).outstanding_;
    }
}

void JNICALL FakeJni::SetByteArrayRegion(JNIEnv*, jbyteArray array, jsize start, jsize count, const jbyte* bytes) {
    std::vector<jbyte>& target = static_cast<ArrayObject*>(array)->bytes;
    // The cast makes the sum unsigned and wide, so a large start plus count can't wrap as a jint.
    // A failed ASSERT returns from the function, so nothing is written outside the vector.
    ASSERT_TRUE(start >= 0 && count >= 0 && static_cast<std::size_t>(start) + count <= target.size())
        << "region " << start << "+" << count << " of an array of " << target.size();
    std::copy_n(bytes, count, target.begin() + start);
}
