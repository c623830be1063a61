// Whole program-image files, as the bridge's download and encipherment read
// and write them. File names are the caller's bytes, taken as they are.
#pragma once

#include <span>
#include <variant>
#include <vector>

namespace k5bridge {

// The whole content of a regular file; ErrFileOpen when it cannot be opened
// or is no regular file, ErrFileRead when it cannot be read, is longer than
// 0xFFFFFFFF bytes or no memory holds it.
std::variant<std::vector<unsigned char>, int> ReadWholeFile(const char* file);
// Creates the file, or truncates it, and writes all of data: 0,
// ErrOutputFile when it cannot be created or exists as no regular file (a
// pipe, a device), ErrFileRead when a write fails.
int WriteWholeFile(const char* file, std::span<const unsigned char> data);

}  // namespace k5bridge
