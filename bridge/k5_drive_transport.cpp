// Device commands over a key's drive: the request and the answer travel as
// vendor SCSI commands, 0xDD out and 0xD1 in.
#include <memory>
#include <new>

#include "k5.h"
#include "scsi_pass_through.h"

namespace {

constexpr std::uint8_t kScsiSendOpcode = 0xDD;
constexpr std::uint8_t kScsiReceiveOpcode = 0xD1;
constexpr std::uint8_t kVendorMarker = 0xFE;
// A command block carries a transfer length in 16 bits.
constexpr int kLongestTransfer = 0xFFFF;

// An empty status compares unequal to 0, so a command that yields no status counts as failed too.
bool Good(std::optional<std::uint8_t> status) { return status == 0; }

}  // namespace

bool K5::ScsiTransfer(const Handle& handle, const unsigned char* req, int L, unsigned char* ans, int anslen) const {
    // L includes byte 0, so a length of 1 means there is no command to send and the exchange goes
    // straight to the receive.
    if (L > 1) {
        if (req == nullptr || L > kLongestTransfer) return false;
        // The length goes low byte first into bytes 3 and 4, so 10 is sent as 0A 00; the receive
        // block below has it in bytes 5 and 6.
        const std::uint8_t send[16] = {kScsiSendOpcode, kVendorMarker, 0, static_cast<std::uint8_t>(L & 0xFF),
                                       static_cast<std::uint8_t>(L >> 8)};
        if (!Good(k5::platform::ScsiSend(handle, send, {req, static_cast<std::size_t>(L)}))) return false;
    }
    if (anslen > 0) {
        if (anslen > kLongestTransfer) return false;
        const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[anslen]());
        if (!buffer) return false;
        const std::uint8_t receive[16] = {kScsiReceiveOpcode, kVendorMarker, 0, 0, 0,
                                          static_cast<std::uint8_t>(anslen & 0xFF),
                                          static_cast<std::uint8_t>(anslen >> 8)};
        const auto answer = std::span(buffer.get(), static_cast<std::size_t>(anslen));
        if (!Good(k5::platform::ScsiReceive(handle, receive, answer))) return false;
        // Reached only after a good status, so a failed receive leaves ans untouched. With a null
        // ans the answer is still fetched, then dropped.
        if (ans != nullptr) std::copy(answer.begin(), answer.end(), ans);
    }
    return true;
}
