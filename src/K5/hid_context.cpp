#include "hid_context.h"

#include <pthread.h>

#include <algorithm>
#include <mutex>

namespace k5 {
namespace {

std::mutex& HidapiMutex() {
    static std::mutex guard;
    return guard;
}

void TakeGuardForFork() { HidapiMutex().lock(); }
void ReleaseGuardAfterFork() { HidapiMutex().unlock(); }

// hidapi keeps its last global error in one unguarded string that
// hid_init, hid_enumerate and hid_open_path all rewrite, so those calls are
// made one thread at a time. A fork while another thread holds the guard
// would leave the child's copy locked for good, and the child's first
// exchange would wait on it forever while holding the user-wide lock; so a
// fork waits for the guard and both sides release it.
std::mutex& HidapiGlobalsGuard() {
    [[maybe_unused]] static const bool fork_safe =
        pthread_atfork(TakeGuardForFork, ReleaseGuardAfterFork, ReleaseGuardAfterFork) == 0;
    return HidapiMutex();
}

bool InitialiseHidapiOnce() {
    static bool initialised = false;
    if (!initialised) initialised = hid_init() == 0;
    return initialised;
}

}  // namespace

std::optional<HidContext> HidContext::Create() {
    std::lock_guard lock(HidapiGlobalsGuard());
    if (!InitialiseHidapiOnce()) return std::nullopt;
    std::vector<HidDeviceEntry> devices;
    // Freed however the copying ends, a failed allocation included.
    const std::unique_ptr<hid_device_info, decltype(&hid_free_enumeration)> list(hid_enumerate(0, 0),
                                                                                 hid_free_enumeration);
    for (const hid_device_info* info = list.get(); info != nullptr; info = info->next) {
        if (info->path == nullptr) continue;
        devices.push_back({info->path, info->vendor_id, info->product_id});
    }
    return HidContext(std::move(devices));
}

// hidapi's hid_open_path, handed a file that opens but is no hidraw node
// (/dev/null, a FIFO, a regular file), records its error on the device object
// it has just freed; so only a path the fresh device list names gets to it.
HidDevice HidContext::Open(const std::string& path) const {
    const bool listed = std::any_of(devices_.begin(), devices_.end(),
                                    [&path](const HidDeviceEntry& entry) { return entry.path == path; });
    if (!listed) return HidDevice();
    std::lock_guard lock(HidapiGlobalsGuard());
    return HidDevice(hid_open_path(path.c_str()));
}

bool SendFeatureReport(hid_device* device, const std::vector<unsigned char>& report) {
    if (report.empty()) return false;
    int sent = hid_send_feature_report(device, report.data(), report.size());
    return sent >= 0 && static_cast<std::size_t>(sent) >= report.size();
}

bool GetFeatureReport(hid_device* device, std::vector<unsigned char>& report) {
    if (report.empty()) return false;
    return hid_get_feature_report(device, report.data(), report.size()) > 0;
}

}  // namespace k5
