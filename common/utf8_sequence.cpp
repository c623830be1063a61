#include "utf8_sequence.h"

namespace k5::common {
namespace {

// A lead byte's sequence: its length and the range its second byte must lie
// in (the others are 80..BF). The narrower second ranges rule out overlong
// forms, surrogates and code points past U+10FFFF. Length 0: the byte opens
// no sequence.
struct LeadForm {
    std::size_t length;
    unsigned char second_low;
    unsigned char second_high;
};

LeadForm FormOf(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

Utf8Sequence Utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {1, lead, true};
    const LeadForm form = FormOf(lead);
    if (form.length == 0) return {1, kReplacementCharacter, false};
    // An ill-formed sequence spans the bytes that could still begin a valid
    // one: the byte that breaks it starts the next.
    char32_t code_point = lead & (0x7F >> form.length);
    for (std::size_t k = 1; k < form.length; ++k) {
        if (at + k == text.size()) return {k, kReplacementCharacter, false};
        const auto next = static_cast<unsigned char>(text[at + k]);
        const unsigned char low = k == 1 ? form.second_low : 0x80;
        const unsigned char high = k == 1 ? form.second_high : 0xBF;
        if (next < low || next > high) return {k, kReplacementCharacter, false};
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {form.length, code_point, true};
}

}  // namespace k5::common
