// Finding keys by their USB identity among the present HID interfaces, and
// opening a key or drive by its path.
#include <cerrno>
#include <cstring>
#include <string>

#include "hid_devices.h"
#include "volumes.h"
#include "k5.h"

namespace {

// The bridge also takes the keys of product 0x2020, of either vendor.
bool IsKey(const k5::platform::HidAttributes& attributes) {
    if (attributes.vendor_id == K5VendorId && attributes.product_id == K5ProductId) return true;
    return attributes.product_id == K5BridgeProductId &&
           (attributes.vendor_id == K5VendorId || attributes.vendor_id == K5BridgeVendorId);
}

// The name every process of the user's session shares, vexlan's too.
constexpr const char* kDeviceLockName = "ex_sim";

}  // namespace

bool K5::IsUDiskPath(const char* path) { return path != nullptr && strnlen(path, 6) == 6 && path[5] == ':'; }

int K5::EnumHidKeys(int index, int* counter, char* path) const {
    *counter = 0;
    if (!LibrariesLoaded) return 0;
    for (const std::string& interface : k5::platform::HidInterfacePaths()) {
        // A path that does not fit the caller's buffer is not handed out.
        if (interface.size() >= kPathBufferSize) continue;
        const Handle device = Handle::OpenReadWrite(interface);
        if (!device.valid()) continue;
        const auto attributes = k5::platform::ReadHidAttributes(device);
        if (!attributes || !IsKey(*attributes)) continue;
        if (*counter == index) {
            std::memcpy(path, interface.c_str(), interface.size() + 1);
            return 1;
        }
        ++*counter;
    }
    return 0;
}

K5::Handle K5::OpenPath(const char* path) const {
    if (path == nullptr) return {};
    if (IsUDiskPath(path)) {
        // "\\.\E:" is the drive's block device; any other path is taken as it is.
        const std::string volume = k5::platform::VolumeDevice(path).value_or(path);
        Handle drive = Handle::OpenReadWrite(volume);
        // The disk driver will not open a write-protected disk for writing,
        // and the pass-through commands need no write access.
        if (!drive.valid() && errno == EROFS) drive = Handle::OpenReadOnly(volume);
        return drive;
    }
    if (*path != '\0') return Handle::OpenReadWrite(path);
    char first[kPathBufferSize] = {};
    int counter = 0;
    if (!EnumHidKeys(0, &counter, first)) return {};
    return Handle::OpenReadWrite(first);
}

int K5::FindPort(int index, char* path) const {
    return Locked([&] {
        std::memset(path, 0, 8);
        int counter = 0;
        return EnumHidKeys(index, &counter, path) ? ErrNone : ErrOpen;
    });
}

std::optional<K5::DeviceLock> K5::AcquireDeviceLock() { return DeviceLock::Acquire(kDeviceLockName); }
