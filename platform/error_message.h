// The stand-in for a modal error box: a program that loads the bridge may
// have no window to show one in, so the message goes to standard error.
#pragma once

#include <string_view>

namespace k5::platform {

// One line, "caption: text".
void ShowErrorMessage(std::string_view caption, std::string_view text);

}  // namespace k5::platform
