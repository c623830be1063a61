/*
 * Finds hidraw nodes through sysfs and talks to an opened one through ioctls. HidInterfacePaths
 * only lists names; a caller opens one as a DeviceFile and passes it to the attribute, descriptor
 * and report functions, which keep no state between calls. The report functions turn the ioctl
 * result and errno into a ReportTransfer, whereas the readers return an empty optional on failure.
 */
#include "hid_devices.h"

#include <dirent.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <memory>

#include "hid_report_descriptor.h"

namespace k5::platform {
namespace {

constexpr const char* kHidrawClass = "/sys/class/hidraw";
constexpr std::string_view kHidrawPrefix = "hidraw";
// The ioctl number carries a report's length in 14 bits.
constexpr std::size_t kLargestReport = (1u << 14) - 1;

std::optional<unsigned> HidrawMinor(std::string_view name) {
    // A bare "hidraw" is refused, and the number must use up the rest: "hidraw12" gives 12, while
    // "hidraw1x" stops early and gives nothing.
    if (!name.starts_with(kHidrawPrefix) || name.size() == kHidrawPrefix.size()) return std::nullopt;
    unsigned minor = 0;
    const char* end = name.data() + name.size();
    auto [stop, error] = std::from_chars(name.data() + kHidrawPrefix.size(), end, minor);
    if (error != std::errc() || stop != end) return std::nullopt;
    return minor;
}

// Reads errno, so it must run straight after the ioctl, before another call can change it.
ReportTransfer Outcome(int result) {
    if (result >= 0) return ReportTransfer::Done;
    return errno == ETIMEDOUT ? ReportTransfer::TimedOut : ReportTransfer::Failed;
}

bool ValidReport(std::span<std::uint8_t> report) { return !report.empty() && report.size() <= kLargestReport; }

}  // namespace

bool HidInterfaceListAvailable() {
    struct stat st {};
    return stat(kHidrawClass, &st) == 0 && S_ISDIR(st.st_mode);
}

bool HidDriverAvailable() {
    std::ifstream devices("/proc/devices");
    std::string major, name;
    // The headings "Character devices:" and "Block devices:" are two words as well, so reading in
    // pairs keeps numbers and names aligned.
    while (devices >> major >> name) {
        if (name == kHidrawPrefix) return true;
    }
    return false;
}

std::vector<std::string> HidInterfacePaths() {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(kHidrawClass), closedir);
    if (!dir) return {};
    std::vector<unsigned> minors;
    while (const dirent* entry = readdir(dir.get())) {
        if (auto minor = HidrawMinor(entry->d_name)) minors.push_back(*minor);
    }
    // Sorted as numbers, since readdir promises no order and sorting as text would put hidraw10
    // before hidraw2.
    std::sort(minors.begin(), minors.end());
    std::vector<std::string> paths;
    for (unsigned minor : minors) paths.push_back("/dev/hidraw" + std::to_string(minor));
    return paths;
}

std::optional<HidAttributes> ReadHidAttributes(const DeviceFile& device) {
    hidraw_devinfo info{};
    if (ioctl(device.fd(), HIDIOCGRAWINFO, &info) < 0) return std::nullopt;
    // The kernel struct holds the ids as signed 16-bit values; the casts bring a negative one back
    // to 0x8000 or above.
    return HidAttributes{static_cast<std::uint16_t>(info.vendor), static_cast<std::uint16_t>(info.product)};
}

std::optional<int> ReadFeatureReportByteLength(const DeviceFile& device) {
    int size = 0;
    if (ioctl(device.fd(), HIDIOCGRDESCSIZE, &size) < 0 || size < 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
        return std::nullopt;
    }
    auto descriptor = std::make_unique<hidraw_report_descriptor>();
    descriptor->size = static_cast<std::uint32_t>(size);
    if (ioctl(device.fd(), HIDIOCGRDESC, descriptor.get()) < 0) return std::nullopt;
    const std::size_t length = std::min<std::size_t>(descriptor->size, HID_MAX_DESCRIPTOR_SIZE);
    return FeatureReportByteLength({descriptor->value, length});
}

ReportTransfer SetFeatureReport(const DeviceFile& device, std::span<std::uint8_t> report) {
    if (!ValidReport(report)) return ReportTransfer::Failed;
    const int sent = ioctl(device.fd(), HIDIOCSFEATURE(report.size()), report.data());
    // A short count is no ioctl error, so it is caught here; Outcome would call it Done.
    if (sent >= 0 && static_cast<std::size_t>(sent) < report.size()) return ReportTransfer::Failed;
    return Outcome(sent);
}

ReportTransfer GetFeatureReport(const DeviceFile& device, std::span<std::uint8_t> report) {
    if (!ValidReport(report)) return ReportTransfer::Failed;
    return Outcome(ioctl(device.fd(), HIDIOCGFEATURE(report.size()), report.data()));
}

}  // namespace k5::platform
