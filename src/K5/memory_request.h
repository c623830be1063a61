// The request shape the password-guarded memories share: command code, block
// address (mode byte, low byte), count, the 8 password bytes, then the data.
// User memory, the calculation area and the device flag all speak it.
#pragma once

#include <array>
#include <span>

#include "vexlan.h"

namespace k5 {

constexpr int kPasswordLength = 8;
using PasswordBytes = std::array<unsigned char, kPasswordLength>;

// The 8 bytes that a pair of hex texts (high half, low half) names.
PasswordBytes PasswordFromPair(const char* high, const char* low);

using RequestReport = std::array<unsigned char, ReportSize>;

// Request bytes 1..12 are the header; data starts at byte 13 and one zero
// byte follows it, so a block request hands 13 + count bytes.
constexpr int kBlockDataOffset = 13;
constexpr int kBlockRequestLength = kBlockDataOffset;
// The most data bytes one report carries whole after the header.
constexpr int kLargestBlockData = ReportSize - kBlockDataOffset;

RequestReport BlockRequest(unsigned char command, int address, int count, const unsigned char* password);

// A password-guarded block write: its command code and how many answer bytes
// the key gives back. Every such write reports success by answer byte 0 = 0.
struct GuardedWrite {
    unsigned char command;
    int answer_length;
};

// Sends data (at most kLargestBlockData bytes; callers check) to address.
// The transfer's own failure, ErrWriteRefused when the key says no, or ErrNone.
int SendGuardedWrite(const GuardedWrite& write, int address, std::span<const unsigned char> data,
                     const unsigned char* password, const char* path);

}  // namespace k5
