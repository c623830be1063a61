// vexlan's two uses of the shared reading of UTF-8 (utf8_sequence.h).
#pragma once

#include <string>
#include <string_view>

namespace k5 {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The text with each ill-formed sequence (each maximal subpart of one)
// replaced by U+FFFD, so a file path of any bytes names one file.
std::string ReplaceInvalidUtf8(std::string_view text);

}  // namespace k5
