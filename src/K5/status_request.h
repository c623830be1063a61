// Requests of the status exchange that the program families share: frames
// zero-filled and a little larger than one report, and the request that
// carries a count byte and then that many bytes (an image piece, the API
// parameters).
#pragma once

#include <array>
#include <cstring>

#include "vexlan.h"

namespace k5 {

using StatusFrame = std::array<unsigned char, 260>;

constexpr int kStatusWordLength = 2;

// The code and the count byte come first, so the report's 256 bytes after
// its id hold at most 254 counted bytes; a longer request would lose its last
// byte while its count said 255.
constexpr int kCountedHeaderLength = 2;
constexpr int kLargestCountedBytes = ReportSize - 1 - kCountedHeaderLength;

// Sends command, n and the n bytes of src; ErrArgument, before anything is
// sent, for a null src or n past kLargestCountedBytes.
inline int SendCountedBytes(unsigned char command, const unsigned char* src, unsigned char n, const char* path) {
    if (src == nullptr || n > kLargestCountedBytes) return ErrArgument;
    StatusFrame request{}, answer{};
    request[1] = command;
    request[2] = n;
    std::memcpy(request.data() + 1 + kCountedHeaderLength, src, n);
    return HanldetransferEx(request.data(), kCountedHeaderLength + n, answer.data(), kStatusWordLength, path);
}

}  // namespace k5
