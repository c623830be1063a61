// One file of the emulated devices' FUSE file system: a hidraw node or a
// disk's block node. The server hands each call on an open file to its node.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/traffic_log.h"

namespace k5sim {

struct IoctlReply {
    int result = 0;                 // the ioctl's return value, or -errno
    std::vector<std::uint8_t> out;  // bytes copied back to the caller's argument
};

class DeviceNode {
public:
    DeviceNode(unsigned id, std::string name) : id(id), name(std::move(name)) {}
    virtual ~DeviceNode() = default;
    DeviceNode(const DeviceNode&) = delete;
    DeviceNode& operator=(const DeviceNode&) = delete;

    // The file's size and whether it can be read at an offset, as a disk can.
    virtual std::uint64_t Size() const { return 0; }
    virtual bool Seekable() const { return false; }

    // `in` holds the argument bytes the command carries into the kernel,
    // `out_size` the number it carries back (both from the size in its number).
    virtual IoctlReply Ioctl(const Caller& caller, unsigned int command, std::span<const std::uint8_t> in,
                             std::size_t out_size) = 0;
    // 0 when the node may be opened with these open(2) flags, else -errno.
    virtual int OpenError(int /*flags*/) const { return 0; }
    // Bytes given or taken, or -errno.
    virtual int Read(std::span<std::uint8_t> out, off_t offset) = 0;
    virtual int Write(const Caller& caller, std::span<const std::uint8_t> data, off_t offset) = 0;
    // The handle was closed.
    virtual void Release(std::uint64_t /*handle*/) {}
    // Pulled out: every call from then on fails with ENODEV.
    virtual void Unplug() { unplugged = true; }

    const unsigned id;  // the device id; unique among all nodes
    const std::string name;
    std::atomic<bool> unplugged{false};
};

}  // namespace k5sim
