#include "utf8.h"

#include <cstddef>

#include "utf8_sequence.h"

namespace k5 {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

}  // namespace

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const common::Utf8Sequence sequence = common::Utf8SequenceAt(text, i);
        if (!sequence.valid) return false;
        i += sequence.length;
    }
    return true;
}

std::string ReplaceInvalidUtf8(std::string_view text) {
    std::string replaced;
    replaced.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const common::Utf8Sequence sequence = common::Utf8SequenceAt(text, i);
        replaced.append(sequence.valid ? text.substr(i, sequence.length) : kReplacementUtf8);
        i += sequence.length;
    }
    return replaced;
}

}  // namespace k5
