// Everything COMMAND sees of the emulated machine, built in dependency order
// inside k5sim's private mount namespace and taken down in reverse:
//   <scratch>/hidraw   the FUSE file system with the hidraw nodes
//   <scratch>/hostdev  the host's /dev, which /dev now links back into
//   <scratch>/control  the control socket
// plus the sysfs tree. The mounts need no unmounting: they vanish with the
// namespace when k5sim exits.
#pragma once

#include <string>

#include "hidraw/hidraw_fs.h"
#include "launcher/control_server.h"
#include "launcher/dev_overlay.h"
#include "launcher/device_bay.h"
#include "launcher/options.h"
#include "launcher/sysfs_tree.h"

namespace k5sim {

class Emulation {
public:
    // `scratch`: an empty directory of k5sim's own. Throws on any failure.
    Emulation(const std::string& scratch, const Options& options);

    const std::string& ControlPath() const { return control_.Path(); }
    // Stops answering the control socket, then the devices; false as
    // HidrawFs::Stop.
    bool Stop();

private:
    HidrawFs fs_;
    DevOverlay dev_;
    SysfsTree sysfs_;
    DeviceBay bay_;
    ControlServer control_;
};

}  // namespace k5sim
