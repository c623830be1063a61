#include "launcher/device_bay.h"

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
                          request.serial);
    }
    return MouseProfile(id, request.vendor.value_or(kOtherVendor), request.product.value_or(kOtherProduct));
}

}  // namespace

DeviceBay::DeviceBay(HidrawFs& fs, DevOverlay& dev, SysfsTree& sysfs, std::uint64_t seed)
    : fs_(fs), dev_(dev), sysfs_(sysfs), seed_(seed), commands_(KeyCommands()) {}

PluggedDevice DeviceBay::Plug(const PlugRequest& request) {
    std::lock_guard lock(mutex_);
    const unsigned id = next_id_++;
    DeviceProfile profile = ProfileFor(id, request);
    PluggedDevice device{id, request.kind, profile.vendor, profile.product, "/dev/" + HidrawName(id)};
    Slot slot{std::move(device), std::move(profile), nullptr};
    std::shared_ptr<EmulatedKey> key;
    if (request.kind == DeviceKind::Key) {
        key = std::make_shared<EmulatedKey>(commands_, seed_, id);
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

void DeviceBay::Unplug(unsigned id) {
    if (!TryUnplug(id)) throw SimError("device " + std::to_string(id) + " is not plugged in");
}

std::vector<PluggedDevice> DeviceBay::Present() const {
    std::lock_guard lock(mutex_);
    std::vector<PluggedDevice> devices;
    for (const auto& [id, slot] : slots_) {
        if (slot.present) devices.push_back(slot.device);
    }
    return devices;
}

std::shared_ptr<EmulatedKey> DeviceBay::Key(unsigned id) const {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(id);
    if (it == slots_.end()) throw SimError("no device " + std::to_string(id));
    if (!it->second.node->key) throw SimError("device " + std::to_string(id) + " is not a key");
    return it->second.node->key;
}

bool DeviceBay::TryUnplug(unsigned id) {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(id);
    if (it == slots_.end() || !it->second.present) return false;
    it->second.present = false;
    Detach(it->second);
    return true;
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
