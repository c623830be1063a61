// The control protocol's requests, answered against the device bay. The
// protocol is written down in sim/README.md.
#pragma once

#include <string>
#include <string_view>

#include "launcher/device_bay.h"

namespace k5sim {

// One request line in, its whole answer out: "ok N" and N data lines, or
// "err <message>", each line ending in a newline. Never throws.
std::string AnswerControlLine(DeviceBay& bay, std::string_view line);

}  // namespace k5sim
