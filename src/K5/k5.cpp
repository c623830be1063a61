// The device protocol of vexlan: one feature-report exchange under the
// session-wide lock, key discovery, and the framing layers above it.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export_guard.h"
#include "hid_context.h"
#include "named_lock.h"
#include "utf8.h"
#include "vexlan.h"

namespace k5 {
namespace {

// The name every process of the user's session shares, the Java bridge too.
constexpr std::string_view kDeviceLockName = "ex_sim";

// hidraw encodes a report's length in 14 bits of the ioctl number; a larger
// report can be neither sent nor read, though the key opens as usual.
constexpr int kLargestReportSize = 16383;

// Room the Java bridge gives a device path; FindPort refuses longer ones.
constexpr std::size_t kLargestPathWithNul = 260;

// A request report carries the command code and then at most this many
// payload bytes; an answer report the status word and then at most this many
// data bytes.
constexpr int kLargestPayload = ReportSize - 2;
constexpr int kLargestData = ReportSize - 2;

using DeviceLock = platform::NamedLock;

std::optional<DeviceLock> AcquireDeviceLock() { return DeviceLock::Acquire(kDeviceLockName); }

void ReleaseDeviceLock(DeviceLock& lock) { lock.Release(); }

bool SendRequest(hid_device* device, const unsigned char* req, int in, int size) {
    if (size > kLargestReportSize) return false;
    std::vector<unsigned char> report(static_cast<std::size_t>(size), 0);
    report[0] = ReportIdRequest;
    int carried = std::min(in, size - 1);
    std::copy_n(req + 1, carried, report.begin() + 1);
    return SendFeatureReport(device, report);
}

bool ReceiveAnswer(hid_device* device, unsigned char* ans, int out, int size) {
    if (size > kLargestReportSize) return false;
    std::vector<unsigned char> report(static_cast<std::size_t>(size), 0);
    report[0] = ReportIdAnswer;
    if (!GetFeatureReport(device, report)) return false;
    if (ans != nullptr) std::copy_n(report.begin(), std::min(out, size), ans);
    return true;
}

// Opens the key into `device` and runs the exchange; the caller closes the
// device only after it has released the lock.
int ExchangeUnderLock(HidDevice& device, const std::string& path, const unsigned char* req, int in,
                      unsigned char* ans, int out, int size) {
    auto context = HidContext::Create();
    if (!context) return ErrOpen;
    device = context->Open(path);
    if (!device) return ErrOpen;
    if (in > 0 && !SendRequest(device.get(), req, in, size)) return ErrSend;
    if (out > 0 && !ReceiveAnswer(device.get(), ans, out, size)) return ErrReceive;
    return ErrNone;
}

int LockedExchange(const char* path, const unsigned char* req, int in, unsigned char* ans, int out, int size) {
    std::string device_path(path);
    if (!IsValidUtf8(device_path)) return ErrOpen;
    auto lock = AcquireDeviceLock();
    if (!lock) return ErrOpen;
    HidDevice device;
    int result = ExchangeUnderLock(device, device_path, req, in, ans, out, size);
    ReleaseDeviceLock(*lock);
    device.reset();
    return result;
}

int FindKeyPath(int index, char* path_out) {
    auto context = HidContext::Create();
    if (!context || index < 0) return ErrNoDevice;
    int count = 0;
    for (const HidDeviceEntry& entry : context->Devices()) {
        if (entry.vendor_id != K5VendorId || entry.product_id != K5ProductId) continue;
        if (count++ != index) continue;
        if (path_out == nullptr || entry.path.size() + 1 > kLargestPathWithNul) return ErrNoDevice;
        std::memcpy(path_out, entry.path.c_str(), entry.path.size() + 1);
        return ErrNone;
    }
    return ErrNoDevice;
}

int StatusWord(const unsigned char* answer) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(answer[0] | (answer[1] << 8)));
}

}  // namespace
}  // namespace k5

extern "C" {

// An allocation that fails stops the exchange where it is; the caller sees
// ErrOpen, as for an exchange that cannot start.
VEXLAN_API int Hanldetransfe(const char* path, const unsigned char* req, int in, unsigned char* ans, int out,
                             int size) {
    using namespace k5;
    if (path == nullptr || size <= 0) return ErrOpen;
    if (in > 0 && req == nullptr) return ErrArgument;
    return GuardedExport(ErrOpen, [&] { return LockedExchange(path, req, in, ans, out, size); });
}

VEXLAN_API int FindPort(int index, char* path_out) {
    using namespace k5;
    return GuardedExport(ErrNoDevice, [&] { return FindKeyPath(index, path_out); });
}

VEXLAN_API void* CloseUsbHandle(void* handle) { return handle; }

VEXLAN_API int HanldetransferEx(const unsigned char* req, int in, unsigned char* ans, int out, const char* path) {
    if (path == nullptr) return ErrOpen;
    int result = Hanldetransfe(path, req, in, ans, out, ReportSize);
    if (result != ErrNone) return result;
    if (out < 2 || ans == nullptr) return ErrNone;
    return k5::StatusWord(ans);
}

VEXLAN_API int GetBufCarryData(unsigned char cmd, const unsigned char* src, int srclen, unsigned char* dst,
                               int dstlen, const char* path) {
    using namespace k5;
    if (path == nullptr || srclen < 0 || dstlen < 0) return ErrArgument;
    if (srclen > 0 && src == nullptr) return ErrArgument;
    // Only what one report carries reaches the key or can come back, so the
    // buffers never need to be larger than a report, whatever the lengths.
    int carried = std::min(srclen, kLargestPayload);
    int returned = std::min(dstlen, kLargestData);
    unsigned char request[ReportSize] = {};
    unsigned char answer[ReportSize] = {};
    request[1] = cmd;
    if (carried > 0) std::memcpy(request + 2, src, static_cast<std::size_t>(carried));
    int result = HanldetransferEx(request, carried + 1, answer, returned + 2, path);
    if (result != ErrNone) return result;
    if (dstlen > 0 && dst != nullptr) {
        std::memcpy(dst, answer + 2, static_cast<std::size_t>(returned));
        std::memset(dst + returned, 0, static_cast<std::size_t>(dstlen - returned));
    }
    return ErrNone;
}

VEXLAN_API int GetBufNoCarry(unsigned char cmd, unsigned char* dst, int dstlen, const char* path) {
    return GetBufCarryData(cmd, nullptr, 0, dst, dstlen, path);
}

VEXLAN_API int GetTrashBufLen(const char* /*path: the length is the same for every key*/, uint32_t* len) {
    if (len == nullptr) return ErrArgument;
    *len = PieceLength;
    return ErrNone;
}

}  // extern "C"
