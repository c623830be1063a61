#include "hid_context.h"

#include <mutex>

namespace k5 {
namespace {

// hidapi keeps its last global error in one unguarded string that
// hid_init, hid_enumerate and hid_open_path all rewrite, so those calls are
// made one thread at a time.
std::mutex& HidapiGlobalsGuard() {
    static std::mutex guard;
    return guard;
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
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
        if (info->path == nullptr) continue;
        devices.push_back({info->path, info->vendor_id, info->product_id});
    }
    hid_free_enumeration(list);
    return HidContext(std::move(devices));
}

HidDevice HidContext::Open(const std::string& path) const {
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
