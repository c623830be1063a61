/*
 * Lays out password-guarded block requests and performs the writes: header first, data copied in
 * behind it, then one exchange that also brings back the key's verdict.
 */
#include "memory_request.h"

#include <algorithm>

namespace k5 {
namespace {

// Block form of an address: twice its high byte, then its low byte.
constexpr unsigned char ModeByte(int address) { return static_cast<unsigned char>(2 * (address / 256)); }
// Address 0x0123 travels as mode byte 2 and low byte 0x23.
constexpr unsigned char LowByte(int address) { return static_cast<unsigned char>(address & 0xFF); }

}  // namespace

PasswordBytes PasswordFromPair(const char* high, const char* low) {
    PasswordBytes password{};
    myconvert(high, low, password.data());
    return password;
}

RequestReport BlockRequest(unsigned char command, int address, int count, const unsigned char* password) {
    RequestReport request{};
    request[1] = command;
    request[2] = ModeByte(address);
    request[3] = LowByte(address);
    request[4] = static_cast<unsigned char>(count);
    std::copy_n(password, kPasswordLength, request.begin() + 5);
    return request;
}

int SendGuardedWrite(const GuardedWrite& write, int address, std::span<const unsigned char> data,
                     const unsigned char* password, const char* path) {
    int count = static_cast<int>(data.size());
    RequestReport request = BlockRequest(write.command, address, count, password);
    std::copy(data.begin(), data.end(), request.begin() + kBlockDataOffset);
    unsigned char answer[ReportSize] = {};
    // For the largest block the handed length equals ReportSize; the exchange caps it at
    // ReportSize - 1, which drops only the trailing zero.
    int result =
        Hanldetransfe(path, request.data(), kBlockRequestLength + count, answer, write.answer_length, ReportSize);
    // The answer buffer starts zeroed, so without this return a failed transfer would pass the
    // byte 0 test below as success.
    if (result != ErrNone) return result;
    return answer[0] == 0 ? ErrNone : ErrWriteRefused;
}

}  // namespace k5
