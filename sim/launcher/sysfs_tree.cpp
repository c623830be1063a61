#include "launcher/sysfs_tree.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "launcher/files.h"
#include "launcher/format.h"
#include "launcher/sim_error.h"

namespace k5sim {
namespace {

constexpr const char* kClassHidraw = "/sys/class/hidraw";
constexpr const char* kBlock = "/sys/block";
// The kernel's major of SCSI disks, for believable dev attributes.
constexpr unsigned kScsiDiskMajor = 8;

// Directories that hold no devices on a machine without those subsystems in
// use; hiding their few attributes inside COMMAND's world harms nothing.
constexpr std::array kCandidates = {"/sys/devices/faux", "/sys/devices/software", "/sys/devices/tracepoint",
                                    "/sys/devices/breakpoint"};

// Free: a directory whose only subdirectory is its power attributes, so
// covering it hides no device.
bool IsFree(const std::string& directory) {
    struct stat st {};
    if (lstat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    try {
        for (const std::string& name : DirectoryEntries(directory)) {
            const std::string path = directory + "/" + name;
            if (name != "power" && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
        }
    } catch (const SimError&) {
        return false;
    }
    return true;
}

std::string ChooseRoot() {
    std::string tried;
    for (const char* candidate : kCandidates) {
        if (IsFree(candidate)) return candidate;
        tried += std::string(tried.empty() ? "" : ", ") + candidate;
    }
    throw SimError("no unused directory under /sys/devices to hold the emulated devices (tried " + tried + ")");
}

// The kernel's own hidraw major, so the fake nodes carry believable numbers;
// nothing opens them by number (they are FUSE files), so 0 serves without it.
unsigned HidrawMajor() {
    std::ifstream devices("/proc/devices");
    std::string line;
    while (std::getline(devices, line)) {
        unsigned major = 0;
        char name[32] = {};
        if (std::sscanf(line.c_str(), "%u %31s", &major, name) == 2 && std::string(name) == "hidraw") return major;
    }
    return 0;
}

std::string Hex4(unsigned value) { return FormatUnsigned("%04x", value); }
std::string Hex4Upper(unsigned value) { return FormatUnsigned("%04X", value); }

// A device directory as libudev needs it: a uevent file and a subsystem link.
void MakeDevice(const std::string& path, const std::string& subsystem, const std::string& uevent) {
    MakeDirectory(path);
    WriteFile(path + "/uevent", uevent);
    MakeSymlink(subsystem, path + "/subsystem");
}

void WriteAttribute(const std::string& device, const std::string& name, const std::string& value) {
    WriteFile(device + "/" + name, value + "\n");
}

std::string ClassLink(const DeviceProfile& d) { return std::string(kClassHidraw) + "/" + HidrawName(d.number); }

void MakeUsbDevice(const std::string& path, const DeviceProfile& d) {
    MakeDevice(path, "/sys/bus/usb",
               "DEVTYPE=usb_device\nPRODUCT=" + FormatUnsigned("%x", d.vendor) + "/" + FormatUnsigned("%x", d.product) +
                   "/" + FormatUnsigned("%x", d.release) + "\nBUSNUM=" + std::to_string(d.BusNumber()) +
                   "\nDEVNUM=" + std::to_string(d.DeviceNumber()) + "\n");
    WriteAttribute(path, "idVendor", Hex4(d.vendor));
    WriteAttribute(path, "idProduct", Hex4(d.product));
    WriteAttribute(path, "bcdDevice", Hex4(d.release));
    WriteAttribute(path, "busnum", std::to_string(d.BusNumber()));
    WriteAttribute(path, "devnum", std::to_string(d.DeviceNumber()));
    WriteAttribute(path, "product", d.product_name);
    if (!d.manufacturer.empty()) WriteAttribute(path, "manufacturer", d.manufacturer);
    if (!d.serial.empty()) WriteAttribute(path, "serial", d.serial);
}

std::string MakeUsbInterface(const std::string& usb, const DeviceProfile& d) {
    const std::string path = usb + "/" + d.SysfsName() + ":1.0";
    MakeDevice(path, "/sys/bus/usb", "DEVTYPE=usb_interface\nINTERFACE=3/0/0\n");
    WriteAttribute(path, "bInterfaceNumber", "00");
    return path;
}

std::string MakeHidDevice(const std::string& interface, const DeviceProfile& d) {
    const std::string ids = Hex4Upper(d.vendor) + ":" + Hex4Upper(d.product);
    const std::string path = interface + "/0003:" + ids + "." + Hex4Upper(d.number + 1);
    MakeDevice(path, "/sys/bus/hid",
               "DRIVER=hid-generic\nHID_ID=0003:0000" + Hex4Upper(d.vendor) + ":0000" + Hex4Upper(d.product) +
                   "\nHID_NAME=" + d.HidName() + "\nHID_PHYS=" + d.Phys() + "\nHID_UNIQ=" + d.serial + "\n");
    WriteFile(path + "/report_descriptor", std::string(d.descriptor.begin(), d.descriptor.end()));
    return path;
}

std::string MakeHidrawNode(const std::string& hid, const DeviceProfile& d, unsigned major) {
    const std::string path = MakeDirectory(hid + "/hidraw") + "/" + HidrawName(d.number);
    MakeDevice(path, kClassHidraw,
               "MAJOR=" + std::to_string(major) + "\nMINOR=" + std::to_string(d.number) +
                   "\nDEVNAME=" + HidrawName(d.number) + "\n");
    WriteAttribute(path, "dev", std::to_string(major) + ":" + std::to_string(d.number));
    MakeSymlink(hid, path + "/device");
    return path;
}

}  // namespace

SysfsTree::SysfsTree() : root_(ChooseRoot()), hidraw_major_(HidrawMajor()) {
    MountTmpfs(root_, "mode=0755");
    MountTmpfs(kClassHidraw, "mode=0755");
    MountTmpfs(kBlock, "mode=0755");
}

std::string SysfsTree::UsbDevicePath(const DeviceProfile& device) const {
    return root_ + "/" + device.SysfsName();
}

void SysfsTree::Add(const DeviceProfile& device) {
    const std::string usb = UsbDevicePath(device);
    MakeUsbDevice(usb, device);
    const std::string hid = MakeHidDevice(MakeUsbInterface(usb, device), device);
    const std::string node = MakeHidrawNode(hid, device, hidraw_major_);
    // The class link last and first away, so an enumeration running meanwhile
    // never finds half a device.
    MakeSymlink(node, ClassLink(device));
}

void SysfsTree::Remove(const DeviceProfile& device) {
    RemovePath(ClassLink(device));
    RemovePath(UsbDevicePath(device));
}

void SysfsTree::AddDisk(const std::string& name, bool removable, std::uint64_t sectors, const std::string& vendor,
                        const std::string& model) {
    const std::string path = std::string(kBlock) + "/" + name;
    const unsigned minor = disk_minor_++ * 16;
    MakeDirectory(path);
    WriteFile(path + "/uevent", "MAJOR=" + std::to_string(kScsiDiskMajor) + "\nMINOR=" + std::to_string(minor) +
                                    "\nDEVNAME=" + name + "\nDEVTYPE=disk\n");
    WriteAttribute(path, "dev", std::to_string(kScsiDiskMajor) + ":" + std::to_string(minor));
    WriteAttribute(path, "removable", removable ? "1" : "0");
    WriteAttribute(path, "size", std::to_string(sectors));
    const std::string device = MakeDirectory(path + "/device");
    WriteAttribute(device, "vendor", vendor);
    WriteAttribute(device, "model", model);
}

void SysfsTree::RemoveDisk(const std::string& name) { RemovePath(std::string(kBlock) + "/" + name); }

}  // namespace k5sim
