// A JNI environment of the tests' own, for calling the native methods without
// a JVM: the few functions the frame uses, over Strings and byte arrays that
// live as long as the environment. Lent characters and elements are fresh
// heap copies of exactly their length, so the sanitizers see any access past
// them, and each is counted until it is given back.
#pragma once

#include <jni.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

class FakeJni : public JNIEnv {
public:
    FakeJni();
    FakeJni(const FakeJni&) = delete;
    FakeJni& operator=(const FakeJni&) = delete;
    ~FakeJni();

    JNIEnv* env() { return this; }

    jstring String(std::u16string_view units);
    jbyteArray Array(const std::vector<jbyte>& bytes);
    // The contents of a String or array the environment made or lent.
    static const std::u16string& Units(jstring string);
    static const std::vector<jbyte>& Bytes(jbyteArray array);

    // Characters and elements lent and not yet given back.
    int outstanding() const { return outstanding_; }
    // Make the next calls fail as a JVM out of memory does: null answers.
    void FailAllocations(bool fail) { fail_allocations_ = fail; }

private:
    struct StringObject;
    struct ArrayObject;

    static FakeJni& Of(JNIEnv* env) { return static_cast<FakeJni&>(*env); }

    static jsize JNICALL GetStringLength(JNIEnv* env, jstring string);
    static const jchar* JNICALL GetStringChars(JNIEnv* env, jstring string, jboolean* is_copy);
    static void JNICALL ReleaseStringChars(JNIEnv* env, jstring string, const jchar* chars);
    static jstring JNICALL NewString(JNIEnv* env, const jchar* units, jsize count);
    static jsize JNICALL GetArrayLength(JNIEnv* env, jarray array);
    static jbyteArray JNICALL NewByteArray(JNIEnv* env, jsize length);
    static jbyte* JNICALL GetByteArrayElements(JNIEnv* env, jbyteArray array, jboolean* is_copy);
    static void JNICALL ReleaseByteArrayElements(JNIEnv* env, jbyteArray array, jbyte* elements, jint mode);
    static void JNICALL SetByteArrayRegion(JNIEnv* env, jbyteArray array, jsize start, jsize count,
                                           const jbyte* bytes);

    JNINativeInterface_ table_{};
    std::deque<StringObject> strings_;
    std::deque<ArrayObject> arrays_;
    int outstanding_ = 0;
    bool fail_allocations_ = false;
};
