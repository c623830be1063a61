// COMMAND's /dev. The host's /dev is a devtmpfs shared with the host, so no
// node may be made in it; instead it is bound elsewhere and a tmpfs over /dev
// links back to each of its entries, beside the links to the emulated nodes.
#pragma once

#include <string>

namespace k5sim {

class DevOverlay {
public:
    // Binds the host's /dev (with its submounts) at `host_dev`, an empty
    // directory, and replaces /dev. The host's own hidraw nodes and disks
    // (sd*, fd0...) are left out, so COMMAND sees the emulated devices only.
    explicit DevOverlay(std::string host_dev);

    void Link(const std::string& name, const std::string& target);
    void Unlink(const std::string& name);

private:
    const std::string host_dev_;
};

}  // namespace k5sim
