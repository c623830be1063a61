// The frame's crossings between Java and the library's texts and bytes,
// through a hand-made JNI environment: Strings to UTF-8 texts and back, lent
// and returned byte arrays, and the refusals that give a method its failure
// form. Expected bytes and units are written out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_jni.h"
#include "jni_frame.h"

namespace {

using jni_frame::JavaBytes;
using jni_frame::JavaText;
using jni_frame::ResultBytes;

// Built from the reported size and not from the terminator, so a wrong size() shows up as a wrong
// text.
std::string Text(const JavaText& text) { return std::string(text.c_str(), text.size()); }

struct EncodeCase {
    const char* what;
    std::u16string units;
    std::string utf8;
};

// UTF-8 needs at most three bytes for each UTF-16 unit: three euro signs are 3 units and 9 bytes,
// while a surrogate pair takes 4 bytes for its 2 units. A surrogate without its partner becomes
// U+FFFD, again three bytes.
TEST(JniTextTest, StringsBecomeUtf8Texts) {
    const EncodeCase cases[] = {
        {"empty", u"", ""},
        {"ASCII", u"K5 key", "K5 key"},
        {"two-byte forms", u"\u00e9\u07ff", "\xc3\xa9\xdf\xbf"},
        {"three-byte forms", u"\u0800\u20ac\uffff", "\xe0\xa0\x80\xe2\x82\xac\xef\xbf\xbf"},
        {"three bytes for every unit fill the buffer", u"\u20ac\u20ac\u20ac", "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"},
        {"a surrogate pair is one four-byte form", u"a\U0001F600", "a\xf0\x9f\x98\x80"},
        {"the last code point", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
        {"a lone high surrogate", std::u16string{u'a', 0xD800, u'b'}, "a\xef\xbf\xbd" "b"},
        {"a lone high surrogate at the end", std::u16string{0xDBFF}, "\xef\xbf\xbd"},
        {"a low surrogate before a high one", std::u16string{0xDC00, 0xD800}, "\xef\xbf\xbd\xef\xbf\xbd"},
        {"a NUL character ends the text", std::u16string{u'a', 0, u'b'}, "a"},
    };
    FakeJni jni;
    for (const EncodeCase& c : cases) {
        const JavaText text(jni.env(), jni.String(c.units));
        ASSERT_TRUE(text.present()) << c.what;
        EXPECT_EQ(Text(text), c.utf8) << c.what;
        // The byte at size() must be a terminator, because the text is handed on as a C string.
        EXPECT_EQ(text.c_str()[text.size()], '\0') << c.what;
    }
}

// Two ways to have no text: a null reference, and a String whose characters the environment won't
// lend. Both give present() false, unlike an empty String, which is a text.
TEST(JniTextTest, NullOrUntakenStringIsNoTextAndTheCharactersGoBack) {
    FakeJni jni;
    const JavaText none(jni.env(), nullptr);
    EXPECT_FALSE(none.present());
    // Even without a text, c_str() points to an empty C string and not to null.
    EXPECT_STREQ(none.c_str(), "");

    jni.FailAllocations(true);
    const JavaText untaken(jni.env(), jni.String(u"abc"));
    EXPECT_FALSE(untaken.present());
    // ~FakeJni checks that every lent String was released.
}

// An empty String counts as present, so only the null one turns the answer to false, and it does
// so from the middle of the list as well.
TEST(JniTextTest, EveryArgumentMustBePresent) {
    FakeJni jni;
    const JavaText path(jni.env(), jni.String(u"")), none(jni.env(), nullptr);
    const JavaBytes bytes(jni.env(), jni.Array({1, 2}), 2);
    EXPECT_TRUE(jni_frame::AllPresent(path, bytes));
    EXPECT_FALSE(jni_frame::AllPresent(path, none, bytes));

    // Cleared first, so the ErrArgument read below can only come from Refuse, which stores that
    // code and hands back the failure value it was given.
    jni_frame::StoreLastError(ErrNone);
    EXPECT_EQ(jni_frame::Refuse(jint{0}), 0);
    EXPECT_EQ(jni_frame::LastError(), ErrArgument);
}

struct DecodeCase {
    const char* what;
    std::string bytes;
    std::u16string units;
};

// Each maximal ill-formed part becomes one U+FFFD. In the truncated row, F1 80 80 could still
// begin a four-byte form and E1 80 a three-byte one, so each gives one replacement, and the lone
// C2 gives a third before 'b'. In the surrogate row, A0 can't follow ED, so ED, A0 and 80 count
// separately and give three.
TEST(JniTextTest, TextsBecomeStringsWithEachIllFormedPartReplaced) {
    constexpr char16_t R = 0xFFFD;
    const DecodeCase cases[] = {
        {"empty", "", u""},
        {"ASCII", "K5 key", u"K5 key"},
        {"every form length", "\x7f\xc2\x80\xe0\xa0\x80\xf0\x90\x80\x80", u"\u007f\u0080\u0800\U00010000"},
        {"the last code point", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
        // The Unicode standard's example of maximal ill-formed parts.
        {"truncated and stray parts", "\x61\xf1\x80\x80\xe1\x80\xc2\x62\x80\x63\x80\xbf\x64",
         {u'a', R, R, R, u'b', R, u'c', R, R, u'd'}},
        {"an overlong two-byte form", "\xc0\xaf", {R, R}},
        {"an overlong three-byte form", "\xe0\x80\xaf", {R, R, R}},
        {"an encoded surrogate", "\xed\xa0\x80", {R, R, R}},
        {"beyond the last code point", "\xf4\x90\x80\x80", {R, R, R, R}},
        {"bytes that never start a form", "\xfe\xff\xf5", {R, R, R}},
        {"a form cut by the end", "ab\xe2\x82", {u'a', u'b', R}},
        {"a form cut by a NUL", std::string("\xe2\x82\0z", 4), {R}},
    };
    FakeJni jni;
    for (const DecodeCase& c : cases) {
        // A heap block of exactly the text's length, so a read past the given size lands outside
        // it and the sanitizer reports it.
        const std::vector<char> text(c.bytes.begin(), c.bytes.end());  // no NUL after it
        const jstring string = jni_frame::JavaString(jni.env(), text.data(), text.size());
        ASSERT_NE(string, nullptr) << c.what;
        EXPECT_EQ(FakeJni::Units(string), c.units) << c.what;
    }
}

TEST(JniTextTest, AStringEndsAtTheFirstNulOrTheBufferEnd) {
    FakeJni jni;
    // The size passed covers the NUL and the 'x' after it; the String must stop at the NUL and
    // drop the rest.
    const char user_id[] = {'u', 's', 'e', 'r', '\0', 'x'};
    EXPECT_EQ(FakeJni::Units(jni_frame::JavaString(jni.env(), user_id, sizeof user_id)), u"user");
    // With no NUL to find, the length alone ends the scan, after all 80 characters.
    const std::vector<char> full(80, 'A');  // no zero byte in all 80
    EXPECT_EQ(FakeJni::Units(jni_frame::JavaString(jni.env(), full.data(), full.size())), std::u16string(80, u'A'));
    EXPECT_EQ(FakeJni::Units(jni_frame::EmptyString(jni.env())), u"");
}

TEST(JniTextTest, StringOrNullStoresTheCodeAndGivesNullOnFailure) {
    FakeJni jni;
    // The literal has four digits and a NUL, so a size of 5 spans the whole buffer and the String
    // ends at the NUL. With a failing code the buffer isn't turned into a String at all.
    EXPECT_EQ(jni_frame::StringOrNull(jni.env(), ErrOpen, "0123", 5), nullptr);
    EXPECT_EQ(jni_frame::LastError(), ErrOpen);
    const jstring string = jni_frame::StringOrNull(jni.env(), ErrNone, "0123", 5);
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(FakeJni::Units(string), u"0123");
    EXPECT_EQ(jni_frame::LastError(), ErrNone);

    // A successful code isn't enough: when the environment can't make the String, the result is
    // null too.
    jni.FailAllocations(true);
    EXPECT_EQ(jni_frame::StringOrNull(jni.env(), ErrNone, "0123", 5), nullptr);
}

struct LendCase {
    std::size_t array_length;
    jint count;
    bool present;
};

// A count from 0 up to the array's length is accepted, and size() then gives the count and not the
// array's length. One more than the length or a negative count leaves the bytes not present.
TEST(JniBytesTest, ACountMustFitItsArray) {
    const LendCase cases[] = {
        {4, 4, true}, {4, 1, true}, {4, 0, true}, {0, 0, true}, {4, 5, false}, {4, -1, false}, {0, 1, false},
    };
    FakeJni jni;
    for (const LendCase& c : cases) {
        const JavaBytes bytes(jni.env(), jni.Array(std::vector<jbyte>(c.array_length, 7)), c.count);
        EXPECT_EQ(bytes.present(), c.present) << c.array_length << " " << c.count;
        if (c.present) {
            EXPECT_EQ(bytes.size(), static_cast<std::size_t>(c.count));
        }
    }
    // A null array isn't the same as an empty one: even a count of 0 doesn't make it present.
    EXPECT_FALSE(JavaBytes(jni.env(), nullptr, 0).present());
}

// The count is 2 but the array has 3 elements. JNI lends and copies back the whole array, so the
// third element must come through unchanged.
TEST(JniBytesTest, LentElementsAreCopiedBackWhenGivenBack) {
    FakeJni jni;
    const jbyteArray array = jni.Array({1, 2, 3});
    {
        const JavaBytes bytes(jni.env(), array, 2);
        ASSERT_TRUE(bytes.present());
        EXPECT_EQ(bytes.data()[1], 2);
        // Writes only to the lent copy; the Java array sees it when the inner scope ends and the
        // destructor gives the elements back.
        bytes.data()[0] = 0x7F;
        EXPECT_EQ(jni.outstanding(), 1);
    }
    EXPECT_EQ(FakeJni::Bytes(array), (std::vector<jbyte>{0x7F, 2, 3}));
}

// The buffer starts as zeros, so the two bytes left unwritten come out as 0. A length of -1 isn't
// present, yet ToJava still gives an empty array and not null, and ZeroArray treats -4 the same
// way.
TEST(JniBytesTest, AByteResultHasTheRequestedLengthWhatever) {
    FakeJni jni;
    ResultBytes out(3);
    ASSERT_TRUE(out.present());
    out.data()[2] = static_cast<unsigned char>(0xAB);
    EXPECT_EQ(FakeJni::Bytes(out.ToJava(jni.env())), (std::vector<jbyte>{0, 0, static_cast<jbyte>(0xAB)}));
    EXPECT_TRUE(FakeJni::Bytes(ResultBytes(0).ToJava(jni.env())).empty());

    const ResultBytes negative(-1);
    EXPECT_FALSE(negative.present());
    EXPECT_TRUE(FakeJni::Bytes(negative.ToJava(jni.env())).empty());

    EXPECT_EQ(FakeJni::Bytes(jni_frame::ZeroArray(jni.env(), 4)), std::vector<jbyte>(4));
    EXPECT_TRUE(FakeJni::Bytes(jni_frame::ZeroArray(jni.env(), -4)).empty());
}

// A C++ exception must not unwind into the JVM. CodeMethod turns one into ErrArgument, stored and
// returned; without one, the operation's own code is stored and returned.
TEST(JniResultTest, NoExceptionLeavesAMethod) {
    jni_frame::StoreLastError(ErrNone);
    const jint code = jni_frame::CodeMethod([]() -> int { throw std::runtime_error("lost"); });
    EXPECT_EQ(code, ErrArgument);
    EXPECT_EQ(jni_frame::LastError(), ErrArgument);

    EXPECT_EQ(jni_frame::CodeMethod([] { return int{ErrOpen}; }), ErrOpen);
    EXPECT_EQ(jni_frame::LastError(), ErrOpen);

    // For results that aren't codes, Shielded takes the failure value from its second function,
    // which runs after the exception is caught.
    const bool verdict = jni_frame::Shielded([]() -> bool { throw std::bad_alloc(); }, [] { return false; });
    EXPECT_FALSE(verdict);
    EXPECT_EQ(jni_frame::LastError(), ErrArgument);
}

// The counter shows whether the operation ran. Its texts arrive in argument order, as UTF-8: the é
// of the path becomes the bytes C3 A9.
TEST(JniResultTest, AnOperationRunsOnlyWhenEveryStringWasTaken) {
    FakeJni jni;
    const jstring high = jni.String(u"12"), path = jni.String(u"/dev/k\u00e9y");
    int calls = 0;
    const auto op = [&](const char* a, const char* b, const char* c) {
        ++calls;
        EXPECT_STREQ(a, "12");
        EXPECT_STREQ(b, "");
        EXPECT_STREQ(c, "/dev/k\xc3\xa9y");
        return int{ErrOpen};
    };
    EXPECT_EQ(jni_frame::CodeWithTexts(jni.env(), op, high, jni.String(u""), path), ErrOpen);
    EXPECT_EQ(jni_frame::LastError(), ErrOpen);
    EXPECT_EQ(calls, 1);

    // One null among the three Strings is enough to skip the operation, so calls stays at 1.
    EXPECT_EQ(jni_frame::CodeWithTexts(jni.env(), op, high, nullptr, path), ErrArgument);
    // The argument after the environment is the failure value: a null jstring here, and 7 in the
    // throwing case below, where it shows that the given value comes back and not a fixed one.
    EXPECT_EQ(jni_frame::WithTexts(jni.env(), jstring{nullptr}, [&](const char*) { ++calls; return high; }, nullptr),
              nullptr);
    EXPECT_EQ(jni_frame::LastError(), ErrArgument);
    EXPECT_EQ(calls, 1);

    jni_frame::StoreLastError(ErrNone);
    const auto thrower = [](const char*) -> jlong { throw std::bad_alloc(); };
    EXPECT_EQ(jni_frame::WithTexts(jni.env(), jlong{7}, thrower, path), 7);
    EXPECT_EQ(jni_frame::LastError(), ErrArgument);
}

// The count of 1000 is larger than the buffer, so the store must end with the buffer. The second
// store replaces positions 0 to 2 only, and position 3 keeps the 0x5A of the first.
TEST(JniValuesTest, AStoreIntoBufStopsAtItsEnd) {
    jni_frame::BufBytes bytes;
    bytes.fill(0x5A);
    jni_frame::StoreBuf(bytes, 1000);
    EXPECT_EQ(jni_frame::LoadBuf(), bytes);

    bytes.fill(0x11);
    jni_frame::StoreBuf(bytes, 3);
    const jni_frame::BufBytes stored = jni_frame::LoadBuf();
    EXPECT_EQ(stored[2], 0x11);
    EXPECT_EQ(stored[3], 0x5A);
}

}  // namespace
