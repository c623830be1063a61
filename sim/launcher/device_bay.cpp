#include "launcher/device_bay.h"

#include <algorithm>
#include <stdexcept>

#include "drive/fat_volume.h"

#include "k5_protocol.h"
#include "launcher/sim_error.h"
#include "model/families/families.h"

namespace k5sim {
namespace {

constexpr std::uint16_t kOtherVendor = 0x046d;
constexpr std::uint16_t kOtherProduct = 0xc077;

std::shared_ptr<const CommandTable> KeyCommands() {
    auto table = std::make_shared<CommandTable>();
    RegisterAllFamilies(*table);
    return table;
}

DeviceProfile ProfileFor(unsigned id, const PlugRequest& request) {
    if (request.kind == DeviceKind::Key) {
        return KeyProfile(id, request.vendor.value_or(K5VendorId), request.product.value_or(K5ProductId),
                          request.serial, request.report_length);
    }
    return MouseProfile(id, request.vendor.value_or(kOtherVendor), request.product.value_or(kOtherProduct));
}

bool IsDiskName(const std::string& name) {
    if (name == "fd0" || name == "fd1") return true;
    return name.size() == 3 && name.starts_with("sd") && name[2] >= 'a' && name[2] <= 'x';
}

// An INQUIRY field as the kernel shows it in sysfs: its text, trailing blanks and NULs cut.
std::string InquiryText(const DriveIdentity& identity, std::size_t from, std::size_t length) {
    std::string text(identity.inquiry.begin() + from, identity.inquiry.begin() + from + length);
    const std::size_t end = text.find_last_not_of(std::string(" \0", 2));
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

}  // namespace

DeviceBay::DeviceBay(HidrawFs& fs, DevOverlay& dev, SysfsTree& sysfs, std::uint64_t seed)
    : fs_(fs), dev_(dev), sysfs_(sysfs), seed_(seed), commands_(KeyCommands()) {}

PluggedDevice DeviceBay::Plug(const PlugRequest& request) {
    std::lock_guard lock(mutex_);
    if (request.kind == DeviceKind::Drive) return PlugDrive(next_id_, request.drive);
    const unsigned id = next_id_++;
    DeviceProfile profile = ProfileFor(id, request);
    PluggedDevice device{id, request.kind, profile.vendor, profile.product, "/dev/" + HidrawName(id)};
    Slot slot{std::move(device), std::move(profile), nullptr};
    std::shared_ptr<EmulatedKey> key;
    if (request.kind == DeviceKind::Key) {
        key = std::make_shared<EmulatedKey>(commands_, seed_, id, request.report_length);
        key->OnVanish([this, id] { TryUnplug(id); });
    }
    slot.node = std::make_shared<HidrawNode>(id, slot.profile.Hid(), std::move(key));
    try {
        Attach(slot);
    } catch (const SimError&) {
        RollBack(slot);
        throw;
    }
    return slots_.emplace(id, std::move(slot)).first->second.device;
}

// Checks everything before taking an id, so a refused drive uses none up.
PluggedDevice DeviceBay::PlugDrive(unsigned id, const DriveRequest& request) {
    std::shared_ptr<EmulatedKey> key;
    if (request.key) {
        auto it = slots_.find(*request.key);
        if (it == slots_.end() || !it->second.present || !it->second.node->key) {
            throw SimError("no key " + std::to_string(*request.key) + " to present the drive");
        }
        key = it->second.node->key;
    }
    const std::string name = request.name.empty() ? FreeDiskName() : request.name;
    if (!IsDiskName(name)) throw SimError("bad disk name '" + name + "': sda..sdx, fd0 or fd1");
    for (const auto& [other, slot] : drives_) {
        if (slot.present && slot.node->name == name) throw SimError("disk " + name + " is plugged in already");
    }
    std::vector<std::uint8_t> image;
    try {
        image = FatVolume(request.clusters, request.cluster_sectors, request.removable);
    } catch (const std::invalid_argument& e) {
        throw SimError(e.what());
    }
    const std::uint64_t sectors = image.size() / 512;
    const DriveIdentity identity = key ? KeyDriveIdentity() : PlainDiskIdentity(request.removable);
    ++next_id_;
    DriveSlot slot{{id, DeviceKind::Drive, 0, 0, "/dev/" + name},
                   std::make_shared<DriveNode>(id, name, std::move(image), identity, std::move(key))};
    try {
        const std::string file = fs_.Add(slot.node);
        sysfs_.AddDisk(name, request.removable, sectors, InquiryText(identity, 8, 8), InquiryText(identity, 16, 16));
        dev_.Link(name, file);
    } catch (const SimError&) {
        try {
            DetachDrive(slot);
        } catch (const SimError&) {
        }
        throw;
    }
    return drives_.emplace(id, std::move(slot)).first->second.device;
}

std::string DeviceBay::FreeDiskName() const {
    for (char letter = 'a'; letter <= 'x'; ++letter) {
        const std::string name = std::string("sd") + letter;
        const bool taken = std::any_of(drives_.begin(), drives_.end(), [&](const auto& entry) {
            return entry.second.present && entry.second.node->name == name;
        });
        if (!taken) return name;
    }
    throw SimError("every disk name sda..sdx is taken");
}

void DeviceBay::Unplug(unsigned id) {
    if (!TryUnplug(id)) throw SimError("device " + std::to_string(id) + " is not plugged in");
}

std::vector<PluggedDevice> DeviceBay::Present() const {
    std::lock_guard lock(mutex_);
    std::vector<PluggedDevice> devices;
    for (const auto& [id, slot] : slots_) {
        if (slot.present) devices.push_back(slot.device);
    }
    for (const auto& [id, slot] : drives_) {
        if (slot.present) devices.push_back(slot.device);
    }
    std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return devices;
}

std::shared_ptr<EmulatedKey> DeviceBay::Key(unsigned id) const {
    std::lock_guard lock(mutex_);
    if (drives_.count(id) != 0) throw SimError("device " + std::to_string(id) + " is not a key");
    auto it = slots_.find(id);
    if (it == slots_.end()) throw SimError("no device " + std::to_string(id));
    if (!it->second.node->key) throw SimError("device " + std::to_string(id) + " is not a key");
    return it->second.node->key;
}

std::shared_ptr<DriveNode> DeviceBay::Drive(unsigned id) const {
    std::lock_guard lock(mutex_);
    auto it = drives_.find(id);
    if (it == drives_.end()) throw SimError("no drive " + std::to_string(id));
    return it->second.node;
}

// A drive stays when its key goes; its vendor commands then fail as the
// key's reports do.
bool DeviceBay::TryUnplug(unsigned id) {
    std::lock_guard lock(mutex_);
    if (auto drive = drives_.find(id); drive != drives_.end() && drive->second.present) {
        drive->second.present = false;
        DetachDrive(drive->second);
        return true;
    }
    auto it = slots_.find(id);
    if (it == slots_.end() || !it->second.present) return false;
    it->second.present = false;
    Detach(it->second);
    return true;
}

void DeviceBay::DetachDrive(const DriveSlot& slot) {
    fs_.Unplug(slot.device.id);
    dev_.Unlink(slot.node->name);
    sysfs_.RemoveDisk(slot.node->name);
}

// The node file first, so the device answers as soon as it can be found, and
// the /dev link last.
void DeviceBay::Attach(const Slot& slot) {
    const std::string file = fs_.Add(slot.node);
    sysfs_.Add(slot.profile);
    dev_.Link(HidrawName(slot.device.id), file);
}

// In reverse: the node refuses every call at once, then it cannot be found.
void DeviceBay::Detach(const Slot& slot) {
    fs_.Unplug(slot.device.id);
    dev_.Unlink(HidrawName(slot.device.id));
    sysfs_.Remove(slot.profile);
}

// Takes a half-built device apart as far as it goes; the failure that stopped
// the building is the one worth reporting.
void DeviceBay::RollBack(const Slot& slot) {
    try {
        Detach(slot);
    } catch (const SimError&) {
    }
}

}  // namespace k5sim
