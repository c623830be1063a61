// The shipped library's native methods of the process-wide values, called as
// a JVM calls them but through a hand-made JNI environment, so that the
// sanitizers watch their positions and the Strings they build. The first test
// needs the library as loaded, so it stays first in this file.
#include <gtest/gtest.h>

#include <string>

#include "com_vantoria_jplenox.h"
#include "fake_jni.h"
#include "k5_result_codes.h"

namespace {

TEST(JniValuesTest, EveryValueIsZeroWhenLoaded) {
    FakeJni jni;
    EXPECT_EQ(Java_com_vantoria_jplenox_get_1LastError(jni.env(), nullptr), 0);
    for (jint pos = 0; pos < 512; ++pos) ASSERT_EQ(Java_com_vantoria_jplenox_GetBuf(jni.env(), nullptr, pos), 0);
    for (jint pos = 0; pos < 8; ++pos) ASSERT_EQ(Java_com_vantoria_jplenox_GetEncBuf(jni.env(), nullptr, pos), 0);
    for (auto key_text : {&Java_com_vantoria_jplenox_get_1GenPriKey, &Java_com_vantoria_jplenox_get_1GenPubKeyX,
                          &Java_com_vantoria_jplenox_get_1GenPubKeyY}) {
        const jstring text = key_text(jni.env(), nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(FakeJni::Units(text), u"");
    }
}

struct PositionCase {
    const char* method;
    jint (*call)(JNIEnv*, jclass, jint);
    jint pos;
    jint result;
};

jint SetBufTo0x1FF(JNIEnv* env, jclass cls, jint pos) { return Java_com_vantoria_jplenox_SetBuf(env, cls, pos, 0x1FF); }
jint SetEncBufTo0x1FF(JNIEnv* env, jclass cls, jint pos) {
    return Java_com_vantoria_jplenox_SetEncBuf(env, cls, pos, 0x1FF);
}

TEST(JniValuesTest, EveryPositionJustOutsideItsBufferIsRefused) {
    const PositionCase cases[] = {
        {"SetBuf", &SetBufTo0x1FF, 511, ErrNone},
        {"SetBuf", &SetBufTo0x1FF, 512, ErrBufferSet},
        {"SetBuf", &SetBufTo0x1FF, -1, ErrBufferSet},
        {"GetBuf", &Java_com_vantoria_jplenox_GetBuf, 511, 0xFF},
        {"GetBuf", &Java_com_vantoria_jplenox_GetBuf, 512, ErrBufferGet},
        {"GetBuf", &Java_com_vantoria_jplenox_GetBuf, -1, ErrBufferGet},
        {"SetEncBuf", &SetEncBufTo0x1FF, 7, ErrNone},
        {"SetEncBuf", &SetEncBufTo0x1FF, 8, ErrBufferSet},
        {"SetEncBuf", &SetEncBufTo0x1FF, -1, ErrBufferSet},
        {"GetEncBuf", &Java_com_vantoria_jplenox_GetEncBuf, 7, 0},  // the block enciphered, not the one set
        {"GetEncBuf", &Java_com_vantoria_jplenox_GetEncBuf, 8, ErrBufferGet},
        {"GetEncBuf", &Java_com_vantoria_jplenox_GetEncBuf, -2147483647 - 1, ErrBufferGet},
    };
    FakeJni jni;
    for (const PositionCase& c : cases) {
        EXPECT_EQ(c.call(jni.env(), nullptr, c.pos), c.result) << c.method << "(" << c.pos << ")";
    }
    EXPECT_EQ(Java_com_vantoria_jplenox_get_1LastError(jni.env(), nullptr), ErrBufferGet);
    EXPECT_EQ(Java_com_vantoria_jplenox_CloseUsbHandle(jni.env(), nullptr), 0);
    EXPECT_EQ(Java_com_vantoria_jplenox_get_1LastError(jni.env(), nullptr), ErrBufferGet);
}

}  // namespace
