// One exchange with a key: feature reports of the key's own length over HID,
// the status layer and the command-and-data layer above it.
#include <algorithm>
#include <cstring>

#include "hid_devices.h"
#include "k5.h"

namespace {

using k5::platform::ReportTransfer;

// Report buffers: the longest feature report the bridge exchanges.
constexpr int kReportBufferSize = 512;
// The command-and-data layer's buffers, and so its longest payload and data.
constexpr int kCarryBufferSize = 256;
// 254, because two bytes come before the payload in both directions: byte 0 and the command in a
// request, the status word in an answer.
constexpr int kLargestCarried = kCarryBufferSize - 2;
// A key whose driver keeps timing out a get is asked again this many times
// before the read counts as failed.
constexpr int kReceiveTimeoutRepeats = 3;

// Low byte first and sign-extended from 16 bits, so the bytes FE FF read as -2.
int StatusWord(const unsigned char* answer) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(answer[0] | answer[1] << 8));
}

}  // namespace

// Gives a value only from 1 to 512. SendReport and ReceiveReport build their spans from it, so
// this range is what keeps them inside the report buffers.
std::optional<int> K5::FeatureReportLength(const Handle& handle) const {
    if (!LibrariesLoaded) return std::nullopt;
    const std::optional<int> length = k5::platform::ReadFeatureReportByteLength(handle);
    if (!length || *length <= 0 || *length > kReportBufferSize) return std::nullopt;
    return length;
}

ReportTransfer K5::SendReport(const Handle& handle, const unsigned char* req, int reqlen) const {
    const std::optional<int> length = FeatureReportLength(handle);
    if (!length) return ReportTransfer::Failed;
    std::uint8_t report[kReportBufferSize] = {ReportIdRequest};
    // req[0] is skipped because the report id takes its place, so req must hold reqlen + 1 bytes.
    // The whole report goes out at the key's own length, with zeros after a shorter request;
    // request bytes beyond that length are not sent.
    if (req != nullptr && reqlen > 0) std::memcpy(report + 1, req + 1, std::min(reqlen, kReportBufferSize - 1));
    return k5::platform::SetFeatureReport(handle, {report, static_cast<std::size_t>(*length)});
}

ReportTransfer K5::ReceiveReport(const Handle& handle, unsigned char* ans, int anslen) const {
    const std::optional<int> length = FeatureReportLength(handle);
    if (!length) return ReportTransfer::Failed;
    std::uint8_t report[kReportBufferSize] = {ReportIdAnswer};
    const ReportTransfer got = k5::platform::GetFeatureReport(handle, {report, static_cast<std::size_t>(*length)});
    if (got == ReportTransfer::Done && ans != nullptr && anslen > 0) {
        // Unlike a request, an answer is copied from byte 0 of the report, so the builders'
        // answer[0] is the report's first byte. If anslen exceeds the report length, the rest
        // comes from the zeroed buffer.
        std::memcpy(ans, report, std::min(anslen, kReportBufferSize));
    }
    return got;
}

int K5::Hanldetransfe(Handle handle, const unsigned char* req, int reqlen, unsigned char* ans, int anslen,
                      const char* path) const {
    // The length here includes byte 0, hence reqlen + 1. This path makes a single attempt and has
    // one error code for both directions.
    if (IsUDiskPath(path)) return ScsiTransfer(handle, req, reqlen + 1, ans, anslen) ? ErrNone : ErrSend;
    // A send the driver timed out may still have reached the key.
    if (reqlen > 0 && SendReport(handle, req, reqlen) == ReportTransfer::Failed) return ErrSend;
    if (anslen <= 0) return ErrNone;
    // Four attempts in all, the first and three repeats. Only a timeout is repeated; an outright
    // failure ends the loop at once.
    for (int attempt = 0; attempt <= kReceiveTimeoutRepeats; ++attempt) {
        const ReportTransfer got = ReceiveReport(handle, ans, anslen);
        if (got == ReportTransfer::Done) return ErrNone;
        if (got == ReportTransfer::Failed) return ErrReceive;
    }
    return ErrReceive;
}

int K5::HanldetransferEx(const unsigned char* req, int reqlen, unsigned char* ans, int anslen,
                         const char* path) const {
    Handle handle = OpenPath(path);
    if (!handle.valid()) return ErrOpen;
    const int result = Hanldetransfe(std::move(handle), req, reqlen, ans, anslen, path);
    if (result != ErrNone) return static_cast<std::int16_t>(result);
    // An answer shorter than two bytes has no room for a status word, so the successful transfer
    // alone decides.
    if (ans == nullptr || anslen < 2) return ErrNone;
    return StatusWord(ans);
}

int K5::GetBufCarryData(int cmd, const unsigned char* src, int srclen, unsigned char* dst, int dstlen,
                        const char* path) const {
    unsigned char request[kCarryBufferSize] = {};
    unsigned char answer[kCarryBufferSize] = {};
    request[1] = static_cast<unsigned char>(cmd);
    const int carried = std::clamp(srclen, -1, kLargestCarried);
    // The lower bounds switch a direction off: srclen -1 gives a request length of 0 and no HID
    // send, dstlen -2 an answer length of 0 and no fetch. At the top, 300 is cut to 254.
    const int returned = std::clamp(dstlen, -2, kLargestCarried);
    if (src != nullptr && carried > 0) std::memcpy(request + 2, src, static_cast<std::size_t>(carried));
    const int result = Locked([&] { return HanldetransferEx(request, carried + 1, answer, returned + 2, path); });
    if (dst != nullptr && dstlen > 0) {
        std::memcpy(dst, answer + 2, static_cast<std::size_t>(returned));
        // dst is filled whatever the result. With dstlen 300, 254 bytes come from the answer and
        // the remaining 46 are cleared.
        std::memset(dst + returned, 0, static_cast<std::size_t>(dstlen - returned));
    }
    return result;
}

int K5::GetBufNoCarry(int cmd, unsigned char* dst, int dstlen, const char* path) const {
    // A source length of 0 still sends the command byte, as the request length becomes 1.
    return GetBufCarryData(cmd, nullptr, 0, dst, dstlen, path);
}

int K5::GetTrashBufLen(const char* path, int* len) const {
    Handle handle = OpenPath(path);
    if (!handle.valid()) return ErrOpen;
    // A path handled by ScsiTransfer has no feature report length, so it ends in ErrSend, as does
    // a failed length query. No report is exchanged.
    const std::optional<int> length = IsUDiskPath(path) ? std::nullopt : FeatureReportLength(handle);
    if (!length) return ErrSend;
    if (len != nullptr) *len = *length - 5;
    return ErrNone;
}

// Opens the key for this one exchange and takes no lock, so callers wrap it in Locked. Unlike
// HanldetransferEx it returns only the transfer's result; any status bytes in the answer are left
// for the caller to test.
int K5::OpenAndTransfer(const unsigned char* req, int reqlen, unsigned char* ans, int anslen,
                        const char* path) const {
    Handle handle = OpenPath(path);
    if (!handle.valid()) return ErrOpen;
    return Hanldetransfe(std::move(handle), req, reqlen, ans, anslen, path);
}
