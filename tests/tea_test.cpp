// Software TEA through the shipped libvexlan.so, checked against Crypto++'s
// TEA, and the text layout it shares with the key's own cipher.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim_fixture.h"
#include "tea_reference.h"
#include "vexlan.h"

namespace {

using k5test::Block;
using k5test::BlockTextOf;
using k5test::Key;
using k5test::ReferenceBlockText;
using k5test::ReferenceDecipher;
using k5test::ReferenceEncipher;
using k5test::TextOfLength;
using k5test::UpperHex;
using Bytes = std::vector<unsigned char>;

constexpr unsigned char kUntouched = 0xEE;
constexpr const char* kKeyText = "00112233445566778899AABBCCDDEEFF";
// Written out by hand, so the expected results do not depend on the library's own parsing of
// kKeyText.
constexpr Key kKeyOfKeyText = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// The buffer fits the output exactly: 11 characters and a NUL make 12 bytes, hence 24 digits and a
// closing NUL, 25 chars. The returned string keeps that last char, so a missing NUL shows as 'x'.
std::string StrEncOf(const std::string& text, const char* key_text) {
    std::vector<char> out(2 * std::max<std::size_t>(text.size() + 1, 8) + 1, 'x');
    StrEnc(text.c_str(), out.data(), key_text);
    return std::string(out.data(), out.size());
}

// A fixed answer that involves neither Crypto++ nor the word reversal in the reference, so a
// byte-order mistake shared by library and reference would still show here. Both calls work in
// place: the second deciphers what the first left in block.
TEST(Tea, PublishedVectorOfTheZeroKey) {
    Block block{};
    const Key key{};
    EncBySoft(block.data(), key.data());
    EXPECT_EQ(block, (Block{0x0A, 0x3A, 0xEA, 0x41, 0x40, 0xA9, 0xBA, 0x94}));
    DecBySoft(block.data(), key.data());
    EXPECT_EQ(block, Block{});
}

TEST(Tea, AgreesWithCryptoppOnRandomBlocksAndKeys) {
    // The fixed seed gives the same blocks and keys on every run, so a reported round can be
    // reproduced.
    std::mt19937 random(20240521);
    auto random_byte = [&random] { return static_cast<unsigned char>(random()); };
    for (int round = 0; round < 400; ++round) {
        Block plain;
        Key key;
        std::generate(plain.begin(), plain.end(), random_byte);
        std::generate(key.begin(), key.end(), random_byte);

        Block block = plain;
        EncBySoft(block.data(), key.data());
        ASSERT_EQ(block, ReferenceEncipher(plain, key)) << "round " << round;
        // DecBySoft overwrites block, so the cipher text is kept for the reference to decipher as
        // well.
        const Block cipher = block;
        DecBySoft(block.data(), key.data());
        ASSERT_EQ(block, ReferenceDecipher(cipher, key)) << "round " << round;
        ASSERT_EQ(block, plain) << "round " << round;
    }
}

TEST(Tea, EnCodeAndDeCodeUseTheKeyOfTheKeyText) {
    const Block plain = {1, 2, 3, 4, 5, 6, 7, 8};
    Block cipher{};
    EnCode(plain.data(), cipher.data(), kKeyText);
    EXPECT_EQ(cipher, ReferenceEncipher(plain, kKeyOfKeyText));
    Block back{};
    DeCode(cipher.data(), back.data(), kKeyText);
    EXPECT_EQ(back, plain);
}

// Digits are taken in pairs, in either case, and those past the 32nd are ignored. With 31 digits
// the last F has no partner and is dropped: 15 key bytes are set and the last stays zero, the same
// key that 30 digits give.
TEST(Tea, KeyTextCountsWholePairsOfItsFirstThirtyTwoDigits) {
    const Block plain = {9, 8, 7, 6, 5, 4, 3, 2};
    Key zero_tail{};
    std::copy_n(kKeyOfKeyText.begin(), 15, zero_tail.begin());
    struct Case {
        const char* key_text;
        Key key;
    };
    const Case cases[] = {
        {"00112233445566778899AABBCCDDEEFF", kKeyOfKeyText},
        {"00112233445566778899aabbccddeeff0123456789", kKeyOfKeyText},
        {"00112233445566778899AABBCCDDEEF", zero_tail},
        {"00112233445566778899AABBCCDDEE", zero_tail},
        {"zz", Key{}},
        {"", Key{}},
        {nullptr, Key{}},
    };
    for (const auto& c : cases) {
        Block cipher{};
        EnCode(plain.data(), cipher.data(), c.key_text);
        EXPECT_EQ(cipher, ReferenceEncipher(plain, c.key)) << (c.key_text ? c.key_text : "(null)");
    }
}

// 32 digits at the very end of a readable page, with no NUL: the page after
// them is not mapped, so any read past the 32nd digit faults.
class UnterminatedKeyText {
public:
    // The text is placed so that its last digit is the last readable byte: with pages of 4096
    // bytes, 32 digits start at offset 4064. The digits must fit in one page.
    explicit UnterminatedKeyText(std::string_view digits) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        pages_ = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // Throwing here means the destructor never runs, so munmap is not called on a failed
        // mapping.
        if (pages_ == MAP_FAILED) throw std::runtime_error("mmap");
        size_ = 2 * page;
        char* end = static_cast<char*>(pages_) + page;
        mprotect(end, page, PROT_NONE);
        text_ = end - digits.size();
        std::memcpy(text_, digits.data(), digits.size());
    }
    ~UnterminatedKeyText() { munmap(pages_, size_); }
    UnterminatedKeyText(const UnterminatedKeyText&) = delete;
    UnterminatedKeyText& operator=(const UnterminatedKeyText&) = delete;
    // Valid only while the object lives, and not to be passed to strlen or std::string, which
    // would run on into the unmapped page.
    const char* text() const { return text_; }

private:
    void* pages_;
    std::size_t size_;
    char* text_;
};

// A caller's key buffer of exactly 32 digits is used whole and read no further,
// by every export that takes a key text.
TEST(Tea, KeyTextOfThirtyTwoDigitsNeedsNoNul) {
    const UnterminatedKeyText unterminated(kKeyText);
    const Block plain = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::string text = "a text of two blocks";
    // The text's 20 characters and NUL make 21 bytes: two enciphered blocks and a plain tail of 5.
    // The string holds 42 digits and the NUL, 43 chars, and half of that rounds down to the 21
    // bytes the decipher cases below allocate.
    const std::string cipher_hex = StrEncOf(text, kKeyText);
    struct Case {
        const char* name;
        std::function<Bytes(const char* key_text)> run;
    } cases[] = {
        {"HexStringToByteArrayEx", [](const char* key_text) {
             // One byte more than the key's 16, filled with a known value, so a write past the key
             // in only one of the two runs makes the results differ.
             Bytes key(17, kUntouched);
             HexStringToByteArrayEx(key_text, key.data());
             return key;
         }},
        {"EnCode", [&plain](const char* key_text) {
             Bytes out(8);
             EnCode(plain.data(), out.data(), key_text);
             return out;
         }},
        {"DeCode", [&plain](const char* key_text) {
             Bytes out(8);
             DeCode(plain.data(), out.data(), key_text);
             return out;
         }},
        {"StrEnc", [&text](const char* key_text) {
             const std::string hex = StrEncOf(text, key_text);
             return Bytes(hex.begin(), hex.end());
         }},
        {"DecString", [&cipher_hex](const char* key_text) {
             Bytes out(cipher_hex.size() / 2);
             DecString(cipher_hex.c_str(), reinterpret_cast<char*>(out.data()), key_text);
             return out;
         }},
        {"StrDec", [&cipher_hex](const char* key_text) {
             Bytes out(cipher_hex.size() / 2);
             StrDec(cipher_hex.c_str(), reinterpret_cast<char*>(out.data()), key_text);
             return out;
         }},
    };
    // Each export runs once with the unterminated digits and once with the ordinary string, and
    // must give equal bytes. Reading too far ends the whole test program with a fault instead of
    // failing one expectation.
    for (const auto& c : cases) EXPECT_EQ(c.run(unterminated.text()), c.run(kKeyText)) << c.name;
}

// in and out may be the same bytes or overlap: the result is the one that
// separate buffers give.
TEST(Tea, EnCodeAndDeCodeAllowOverlappingBuffers) {
    const Block plain = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    const Block cipher = ReferenceEncipher(plain, kKeyOfKeyText);
    // With the input at bytes 8 to 15, the output lands on the same bytes, on 11 to 18 or on 3 to
    // 10. That covers overlap from both sides and stays inside the 24 bytes.
    for (std::ptrdiff_t shift : {0, 3, -5}) {
        std::array<unsigned char, 24> buffer{};
        unsigned char* in = buffer.data() + 8;
        std::copy(plain.begin(), plain.end(), in);
        EnCode(in, in + shift, kKeyText);
        EXPECT_TRUE(std::equal(cipher.begin(), cipher.end(), in + shift)) << shift;

        // The output may have overwritten part of the input, so the input is laid down afresh
        // before deciphering.
        std::copy(cipher.begin(), cipher.end(), in);
        DeCode(in, in + shift, kKeyText);
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), in + shift)) << shift;
    }
}

// Whole blocks enciphered, a shorter tail plain, hex of every byte.
TEST(StrEnc, WritesTheBlockTextLayout) {
    struct Case {
        std::size_t text_length;
        std::size_t whole_blocks;
        std::size_t digits;
    };
    // The NUL counts towards the layout: 7 characters fill one block exactly, while 8 make 9
    // bytes, one block and a plain tail of one byte, so 18 digits. An empty text is still padded
    // to a full block.
    const Case cases[] = {{0, 1, 16}, {7, 1, 16}, {8, 1, 18}, {11, 1, 24}, {15, 2, 32}, {20, 2, 42}};
    for (const auto& c : cases) {
        const std::string text = TextOfLength(c.text_length);
        const Bytes expected = ReferenceBlockText(text, kKeyOfKeyText);
        ASSERT_EQ(2 * expected.size(), c.digits);
        // Exactly the whole blocks differ from the plain layout.
        const Bytes plain = BlockTextOf(text);
        for (std::size_t b = 0; b < c.whole_blocks; ++b) {
            // This and the tail check below test the reference layout itself, so that the final
            // comparison with StrEnc rests on a known split between enciphered and plain bytes.
            EXPECT_FALSE(std::equal(plain.begin() + 8 * b, plain.begin() + 8 * b + 8, expected.begin() + 8 * b));
        }
        EXPECT_TRUE(std::equal(plain.begin() + 8 * c.whole_blocks, plain.end(), expected.begin() + 8 * c.whole_blocks));
        // StrEncOf returns the terminating NUL as part of its string, so the expected text needs
        // one too.
        EXPECT_EQ(StrEncOf(text, kKeyText), UpperHex(expected) + '\0') << c.text_length;
    }
}

TEST(StrEnc, RoundTripsThroughDecString) {
    // Lengths 0 to 40 give block texts of 8 to 41 bytes, so one to five whole blocks are met, with
    // every tail length from 0 to 7.
    for (std::size_t length = 0; length <= 40; ++length) {
        const std::string text = TextOfLength(length);
        const std::string hex = StrEncOf(text, kKeyText);
        const Bytes block_text = BlockTextOf(text);
        // The extra byte stands guard: it must still hold kUntouched after DecString, which shows
        // that no NUL or other byte is added after the text.
        Bytes out(block_text.size() + 1, kUntouched);
        DecString(hex.c_str(), reinterpret_cast<char*>(out.data()), kKeyText);
        Bytes expected = block_text;
        expected.push_back(kUntouched);
        EXPECT_EQ(out, expected) << length;
    }
}

// Pairs converted, whole blocks deciphered, nothing past the last pair.
TEST(DecString, DeciphersWholeBlocksAndLeavesTheRestConverted) {
    const Block plain = {'s', 'e', 'c', 'r', 'e', 't', '!', 0};
    const Block cipher = ReferenceEncipher(plain, kKeyOfKeyText);
    const Bytes cipher_bytes(cipher.begin(), cipher.end());
    const Bytes plain_bytes(plain.begin(), plain.end());
    const std::string cipher_hex = UpperHex(cipher_bytes);
    Bytes plain_and_tail = plain_bytes;
    plain_and_tail.insert(plain_and_tail.end(), {0x0A, 0x0B});
    struct Case {
        std::string hex;
        Bytes out;
    };
    // 15 digits make 7 bytes, too few for a block, so they come out converted but still
    // enciphered. A 17th digit without a partner is dropped. With 20 digits the first 8 bytes are
    // deciphered and 0A 0B are only converted.
    const Case cases[] = {
        {cipher_hex.substr(0, 15), Bytes(cipher_bytes.begin(), cipher_bytes.begin() + 7)},
        {cipher_hex, plain_bytes},
        {cipher_hex + "A", plain_bytes},
        {cipher_hex + "0A0b", plain_and_tail},
    };
    for (const auto& c : cases) {
        // Both exports must behave alike, so every case runs through each of them.
        for (auto decipher : {DecString, StrDec}) {
            Bytes out(12, kUntouched);
            decipher(c.hex.c_str(), reinterpret_cast<char*>(out.data()), kKeyText);
            Bytes expected = c.out;
            // The longest result is 10 bytes, so padding to the 12 of the buffer also checks that
            // the bytes after the result were left alone.
            expected.resize(out.size(), kUntouched);
            EXPECT_EQ(out, expected) << c.hex.size() << " digits";
        }
    }
}

TEST(GetLen, CountsTheNul) {
    EXPECT_EQ(GetLen(nullptr), 1);
    EXPECT_EQ(GetLen(""), 1);
    EXPECT_EQ(GetLen("abc"), 4);
}

// A null buffer makes the call do nothing, and for EncBySoft and DecBySoft that includes the key.
// A null key text is different: EnCode accepts it as a key of zeros, as the key text cases above
// show. Calls whose output is null have nothing to compare and pass by returning without a fault.
TEST(Tea, MissingBuffersWriteNothing) {
    Block block = {1, 2, 3, 4, 5, 6, 7, 8};
    const Block untouched = block;
    const Key key{};
    EncBySoft(nullptr, key.data());
    DecBySoft(nullptr, key.data());
    EncBySoft(block.data(), nullptr);
    DecBySoft(block.data(), nullptr);
    EnCode(nullptr, block.data(), kKeyText);
    DeCode(nullptr, block.data(), kKeyText);
    EnCode(untouched.data(), nullptr, kKeyText);
    DeCode(untouched.data(), nullptr, kKeyText);
    EXPECT_EQ(block, untouched);

    // The text exports get their own filled buffer, because a stray NUL or digit written for a
    // null input would replace an 'x'.
    std::vector<char> out(32, 'x');
    const std::vector<char> untouched_out = out;
    StrEnc(nullptr, out.data(), kKeyText);
    StrEnc("abc", nullptr, kKeyText);
    DecString(nullptr, out.data(), kKeyText);
    DecString("0011223344556677", nullptr, kKeyText);
    EXPECT_EQ(out, untouched_out);
}

}  // namespace
