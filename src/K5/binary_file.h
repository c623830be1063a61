// Whole files in memory: program images are read whole for download and
// enciphered images written whole. Paths are the caller's bytes read as
// UTF-8, ill-formed sequences replaced by U+FFFD.
#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace k5 {

// The longest content a file may have: image lengths travel as unsigned
// 32-bit counts.
constexpr std::uint64_t kLargestFileContent = 0xFFFFFFFF;

// The file's whole content, or ErrFileOpen: a null path, a file that cannot
// be opened or read, one that is not a regular file (a pipe or a device may
// block or never end), one longer than kLargestFileContent, or no memory.
std::variant<std::vector<unsigned char>, int> ReadBinFile(const char* file);

// Creates or truncates the file and writes data whole. ErrOutputFile for a
// null path; ErrFileWrite when it cannot be created or written (it may then
// be left empty or partly written).
int WriteBinFile(const char* file, std::span<const unsigned char> data);

}  // namespace k5
