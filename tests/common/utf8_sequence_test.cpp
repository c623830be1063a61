// The shared reading of UTF-8 against the standard's own definitions rather
// than examples: each library's tests check a handful of sequences, this
// checks every scalar value and every byte string of a boundary alphabet.
// The reference knows only how to write a scalar value's form.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "utf8_sequence.h"

namespace {

using k5::common::kReplacementCharacter;
using k5::common::Utf8SequenceAt;

constexpr char32_t kLastCodePoint = 0x10FFFF;

bool IsScalarValue(char32_t c) { return c <= kLastCodePoint && (c < 0xD800 || c > 0xDFFF); }

std::string FormOf(char32_t c) {
    auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (c < 0x80) return {byte(c)};
    if (c < 0x800) return {byte(0xC0 | c >> 6), byte(0x80 | (c & 0x3F))};
    if (c < 0x10000) return {byte(0xE0 | c >> 12), byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F))};
    return {byte(0xF0 | c >> 18), byte(0x80 | (c >> 12 & 0x3F)), byte(0x80 | (c >> 6 & 0x3F)),
            byte(0x80 | (c & 0x3F))};
}

// The scalar value whose form the bytes are, if any: their payload bits
// taken blindly, then kept only if writing that value gives the same bytes.
std::optional<char32_t> ScalarOfForm(std::string_view bytes) {
    constexpr std::array<unsigned, 5> kLeadBits = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = static_cast<unsigned char>(bytes[0]) & kLeadBits[bytes.size()];
    for (std::size_t k = 1; k < bytes.size(); ++k) c = c << 6 | (static_cast<unsigned char>(bytes[k]) & 0x3F);
    if (!IsScalarValue(c) || FormOf(c) != bytes) return std::nullopt;
    return c;
}

// Every beginning, one byte or more but not all, of a scalar value's form.
std::unordered_set<std::string> ProperPrefixesOfForms() {
    std::unordered_set<std::string> prefixes;
    for (char32_t c = 0x80; c <= kLastCodePoint; ++c) {
        if (!IsScalarValue(c)) continue;
        const std::string form = FormOf(c);
        for (std::size_t k = 1; k < form.size(); ++k) prefixes.insert(form.substr(0, k));
    }
    return prefixes;
}

TEST(Utf8SequenceTest, EveryScalarValueReadsAsItselfOverItsWholeForm) {
    for (char32_t c = 0; c <= kLastCodePoint; ++c) {
        if (!IsScalarValue(c)) continue;
        const std::string text = FormOf(c) + "\x80";  // a stray byte after it is not taken in
        const auto sequence = Utf8SequenceAt(text, 0);
        ASSERT_TRUE(sequence.valid) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(sequence.code_point, c);
        ASSERT_EQ(sequence.length, text.size() - 1) << std::hex << static_cast<unsigned>(c);
    }
}

// A text that starts with no form reads as U+FFFD over its maximal subpart:
// the longest beginning of it that begins some form, else its first byte.
TEST(Utf8SequenceTest, IllFormedTextsSpanTheirMaximalSubpart) {
    const std::unordered_set<std::string> prefixes = ProperPrefixesOfForms();
    // The bounds of every lead's ranges and of the continuation bytes, and
    // bytes that open nothing.
    const std::string alphabet = std::string("\x00\x41\x7F\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE1\xEC"
                                             "\xED\xEE\xEF\xF0\xF1\xF3\xF4\xF5\xFF", 25);
    auto expect_read = [&](const std::string& text) {
        for (std::size_t n = 1; n <= text.size(); ++n) {
            if (const auto c = ScalarOfForm(std::string_view(text).substr(0, n))) {
                const auto sequence = Utf8SequenceAt(text, 0);
                EXPECT_TRUE(sequence.valid && sequence.code_point == *c && sequence.length == n)
                    << testing::PrintToString(text);
                return;
            }
        }
        std::size_t subpart = 1;
        for (std::size_t k = 1; k <= text.size(); ++k) {
            if (prefixes.contains(text.substr(0, k))) subpart = k;
        }
        const auto sequence = Utf8SequenceAt(text, 0);
        EXPECT_TRUE(!sequence.valid && sequence.code_point == kReplacementCharacter && sequence.length == subpart)
            << testing::PrintToString(text);
    };
    for (int first = 0; first < 256; ++first) {
        expect_read({static_cast<char>(first)});
        for (int second = 0; second < 256; ++second) {
            expect_read({static_cast<char>(first), static_cast<char>(second)});
        }
    }
    for (char a : alphabet) {
        for (char b : alphabet) {
            for (char c : alphabet) {
                for (char d : alphabet) expect_read({a, b, c, d});
            }
        }
    }
}

}  // namespace
