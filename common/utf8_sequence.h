// UTF-8 as both libraries read it: strict (no overlong forms, no surrogates,
// nothing past U+10FFFF), and each ill-formed part, a maximal subpart as the
// Unicode standard recommends and Java's own decoder does, read as one
// U+FFFD. What a library makes of a text (refuses it, replaces in UTF-8,
// turns it into UTF-16, ends it at a NUL) stays with that library.
#pragma once

#include <cstddef>
#include <string_view>

namespace k5::common {

constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Sequence {
    std::size_t length;    // the bytes it spans, at least 1
    char32_t code_point;   // kReplacementCharacter when ill-formed
    bool valid;
};

// The sequence that starts at text[at]; at must be inside text.
Utf8Sequence Utf8SequenceAt(std::string_view text, std::size_t at);

}  // namespace k5::common
