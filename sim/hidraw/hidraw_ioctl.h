// The hidraw driver's answers to the calls on an open node, free of FUSE so
// that their rules sit in one place: the ioctls, read and write.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "hidraw/hidraw_node.h"

namespace k5sim {

struct IoctlReply {
    int result = 0;                 // the ioctl's return value, or -errno
    std::vector<std::uint8_t> out;  // bytes copied back to the caller's argument
};

// `in` holds the argument bytes the command carries into the kernel,
// `out_size` the number it carries back (both from the size in its number).
IoctlReply HidrawIoctl(HidrawNode& node, const Caller& caller, unsigned int command,
                       std::span<const std::uint8_t> in, std::size_t out_size);
// read(2): a key sends no input reports, so there is never anything to read.
int HidrawRead(const HidrawNode& node);
// write(2) sends an output report, as HIDIOCSOUTPUT does.
int HidrawWrite(HidrawNode& node, const Caller& caller, std::span<const std::uint8_t> report);

}  // namespace k5sim
