#include "utf8.h"

#include <cstddef>
#include <cstdint>

namespace k5 {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Length of the sequence that a lead byte opens, 0 for a byte that opens none.
std::size_t SequenceLength(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The second byte carries the range checks that rule out overlong forms,
// surrogates and code points past U+10FFFF.
bool SecondByteFits(std::uint8_t lead, std::uint8_t second) {
    switch (lead) {
        case 0xE0: return second >= 0xA0 && second <= 0xBF;
        case 0xED: return second >= 0x80 && second <= 0x9F;
        case 0xF0: return second >= 0x90 && second <= 0xBF;
        case 0xF4: return second >= 0x80 && second <= 0x8F;
        default: return (second & 0xC0) == 0x80;
    }
}

// The sequence that starts at text[i]: how many bytes it spans and whether
// it is well formed. An ill-formed one spans its maximal subpart: the bytes
// that could still begin a valid sequence, at least one.
struct Sequence {
    std::size_t length;
    bool valid;
};

Sequence SequenceAt(std::string_view text, std::size_t i) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    const std::size_t length = SequenceLength(lead);
    if (length == 0) return {1, false};
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= text.size()) return {k, false};
        const auto next = static_cast<std::uint8_t>(text[i + k]);
        const bool fits = k == 1 ? SecondByteFits(lead, next) : (next & 0xC0) == 0x80;
        if (!fits) return {k, false};
    }
    return {length, true};
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Sequence sequence = SequenceAt(text, i);
        if (!sequence.valid) return false;
        i += sequence.length;
    }
    return true;
}

std::string ReplaceInvalidUtf8(std::string_view text) {
    std::string replaced;
    replaced.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Sequence sequence = SequenceAt(text, i);
        if (sequence.valid) {
            replaced.append(text.substr(i, sequence.length));
        } else {
            replaced.append(kReplacementCharacter);
        }
        i += sequence.length;
    }
    return replaced;
}

}  // namespace k5
