// The library's view of hidapi: a fresh device list per call and RAII
// handles, so no device or list outlives the exchange that made it.
#pragma once

#include <hidapi.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace k5 {

struct HidDeviceEntry {
    std::string path;
    std::uint16_t vendor_id;
    std::uint16_t product_id;
};

struct HidDeviceCloser {
    void operator()(hid_device* device) const { hid_close(device); }
};
using HidDevice = std::unique_ptr<hid_device, HidDeviceCloser>;

class HidContext {
public:
    // Initialises hidapi once per process (a failed start is retried by the
    // next call) and lists every HID device of the machine.
    static std::optional<HidContext> Create();

    const std::vector<HidDeviceEntry>& Devices() const { return devices_; }
    // Opens a path the list holds; any other path gives no device.
    HidDevice Open(const std::string& path) const;

private:
    explicit HidContext(std::vector<HidDeviceEntry> devices) : devices_(std::move(devices)) {}
    std::vector<HidDeviceEntry> devices_;
};

// Sends the whole report; false on an error or a short send.
bool SendFeatureReport(hid_device* device, const std::vector<unsigned char>& report);
// Reads into report (byte 0 holding the wanted report id); false on an
// error or an empty answer.
bool GetFeatureReport(hid_device* device, std::vector<unsigned char>& report);

}  // namespace k5
