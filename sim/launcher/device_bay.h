// The devices plugged into the emulated machine, by id. Plugging one makes
// its hidraw node, its sysfs chain and its /dev link; unplugging takes them
// away again, as pulling the device out would. Ids count up from 0 and are
// never reused; an unplugged key's state, log and counters stay readable.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "drive/drive_node.h"
#include "k5_protocol.h"
#include "hidraw/hidraw_fs.h"
#include "launcher/dev_overlay.h"
#include "launcher/device_profile.h"
#include "launcher/sysfs_tree.h"
#include "model/command_table.h"
#include "model/emulated_key.h"

namespace k5sim {

enum class DeviceKind { Key, Other, Drive };

// A disk: a key's drive when it names the key, else a plain disk.
struct DriveRequest {
    std::optional<unsigned> key;  // a present key's id
    unsigned clusters = 344;
    unsigned cluster_sectors = 1;
    bool removable = true;
    std::string name;  // sda..sdx or fd0, fd1; empty: the first free sdX
};

struct PlugRequest {
    DeviceKind kind = DeviceKind::Key;
    std::optional<std::uint16_t> vendor;   // default by kind
    std::optional<std::uint16_t> product;  // default by kind
    std::string serial;                    // keys only; empty: made from the id
    unsigned report_length = ReportSize;   // keys only: of both feature reports, the id included
    DriveRequest drive;                    // drives only
};

struct PluggedDevice {
    unsigned id = 0;
    DeviceKind kind = DeviceKind::Key;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string path;  // /dev/hidrawN, or /dev/sdX for a drive
};

class DeviceBay {
public:
    // `seed` seeds every key's random choices, together with its id.
    DeviceBay(HidrawFs& fs, DevOverlay& dev, SysfsTree& sysfs, std::uint64_t seed);

    PluggedDevice Plug(const PlugRequest& request);
    void Unplug(unsigned id);  // SimError unless the device is present
    std::vector<PluggedDevice> Present() const;
    // SimError for an id never given out or a device that is not a key.
    std::shared_ptr<EmulatedKey> Key(unsigned id) const;
    // SimError for an id never given out or a device that is not a drive.
    std::shared_ptr<DriveNode> Drive(unsigned id) const;

private:
    struct Slot {
        PluggedDevice device;
        DeviceProfile profile;
        std::shared_ptr<HidrawNode> node;
        bool present = true;
    };
    struct DriveSlot {
        PluggedDevice device;
        std::shared_ptr<DriveNode> node;
        bool present = true;
    };

    PluggedDevice PlugDrive(unsigned id, const DriveRequest& request);
    std::string FreeDiskName() const;
    bool TryUnplug(unsigned id);
    void DetachDrive(const DriveSlot& slot);
    void Attach(const Slot& slot);
    void Detach(const Slot& slot);
    void RollBack(const Slot& slot);

    HidrawFs& fs_;
    DevOverlay& dev_;
    SysfsTree& sysfs_;
    const std::uint64_t seed_;
    const std::shared_ptr<const CommandTable> commands_;

    mutable std::mutex mutex_;
    std::map<unsigned, Slot> slots_;
    std::map<unsigned, DriveSlot> drives_;
    unsigned next_id_ = 0;
};

}  // namespace k5sim
