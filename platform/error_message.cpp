/*
 * Joins caption and text into one string first, so one fputs writes the line.
 */
#include "error_message.h"

#include <cstdio>
#include <string>

namespace k5::platform {

void ShowErrorMessage(std::string_view caption, std::string_view text) {
    const std::string line = std::string(caption) + ": " + std::string(text) + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace k5::platform
