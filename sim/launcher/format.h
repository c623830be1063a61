// printf-style formatting of one number, for the fixed-width names and
// values of the emulated devices.
#pragma once

#include <cstdio>
#include <string>

namespace k5sim {

inline std::string FormatUnsigned(const char* format, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace k5sim
