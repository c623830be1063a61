// A FUSE file system with one file per emulated device node (hidraw nodes
// and disks' block nodes), handing every call on it to its node, so programs
// reach an emulated key through the kernel with the same calls as a real one. libfuse's multithreaded loop serves it in
// threads of this process.
#pragma once

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hidraw/device_node.h"

struct fuse_session;

namespace k5sim {

class HidrawFs {
public:
    // Mounts on the (empty) directory and starts serving; throws
    // std::runtime_error when FUSE cannot be mounted.
    explicit HidrawFs(std::string mountpoint);
    ~HidrawFs();
    HidrawFs(const HidrawFs&) = delete;
    HidrawFs& operator=(const HidrawFs&) = delete;

    // Makes the node's file appear; returns its path.
    std::string Add(std::shared_ptr<DeviceNode> node);
    // Pulls the node out: its file vanishes, handles still open fail with
    // ENODEV from then on.
    void Unplug(unsigned id);
    // Unmounts and waits for the serving threads. False when they do not end
    // in time, which happens only while a process outside k5sim's control
    // still holds a node open; the caller should then just exit.
    bool Stop();

private:
    friend struct FuseCallbacks;

    std::shared_ptr<DeviceNode> Find(unsigned id) const;
    std::shared_ptr<DeviceNode> FindByName(const std::string& name) const;
    std::vector<std::shared_ptr<DeviceNode>> Nodes() const;
    std::uint64_t NextHandle();

    const std::string mountpoint_;
    fuse_session* session_ = nullptr;
    std::thread loop_;
    std::future<void> loop_done_;

    mutable std::mutex mutex_;
    std::map<unsigned, std::shared_ptr<DeviceNode>> nodes_;
    std::uint64_t next_handle_ = 1;
};

}  // namespace k5sim
