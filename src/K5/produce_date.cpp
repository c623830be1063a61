// The production record's 16 hex digits as a dated text in UTF-8, worked out
// on the host alone.
#include <cstdio>
#include <cstring>

#include "hex_text.h"
#include "vexlan.h"

namespace k5 {
namespace {

constexpr std::size_t kRecordDigits = 16;

struct Field {
    std::size_t position;
    std::size_t width;
};
constexpr Field kYear{0, 2}, kMonth{2, 2}, kDay{4, 2}, kHour{6, 2}, kMinute{8, 2}, kSecond{10, 2},
    kSequence{12, 4};
constexpr unsigned kYearBase = 2000;

// The longest text (every field FF) has 53 bytes.
constexpr std::size_t kLongestText = 53;

// The field's digits, most significant first, up to the text's end: a text
// cut short is never read past its NUL, and a field beyond it counts 0.
unsigned FieldValue(const char* sn, std::size_t length, Field field) {
    unsigned value = 0;
    for (std::size_t i = field.position; i < field.position + field.width && i < length; ++i) {
        value = value * 16 + HexDigitValue(sn[i]);
    }
    return value;
}

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API void SnToProduceDate(const char* sn, char* out) {
    using namespace k5;
    if (sn == nullptr || out == nullptr) return;
    const std::size_t length = strnlen(sn, kRecordDigits);
    auto field = [sn, length](Field f) { return FieldValue(sn, length, f); };
    char text[kLongestText + 1];
    // The separators, in UTF-8: year, month, day, hour, minute, and after the
    // second "second--sequence number:" (a full-width colon).
    const int written = std::snprintf(
        text, sizeof text,
        "%u\xE5\xB9\xB4%u\xE6\x9C\x88%u\xE6\x97\xA5%u\xE6\x97\xB6%u\xE5\x88\x86%u"
        "\xE7\xA7\x92--\xE5\xBA\x8F\xE5\x8F\xB7\xEF\xBC\x9A%u",
        kYearBase + field(kYear), field(kMonth), field(kDay), field(kHour), field(kMinute), field(kSecond),
        field(kSequence));
    std::memcpy(out, text, static_cast<std::size_t>(written) + 1);
}

}  // extern "C"
