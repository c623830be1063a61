#include "launcher/emulation.h"

#include "launcher/control_commands.h"
#include "launcher/files.h"

namespace k5sim {

Emulation::Emulation(const std::string& scratch, const Options& options)
    : fs_(MakeDirectory(scratch + "/hidraw")),
      dev_(MakeDirectory(scratch + "/hostdev")),
      bay_(fs_, dev_, sysfs_, options.seed),
      control_(scratch + "/control", [this](std::string_view line) { return AnswerControlLine(bay_, line); }) {
    for (unsigned i = 0; i < options.keys; ++i) bay_.Plug({DeviceKind::Key, {}, {}, {}, {}});
    for (unsigned i = 0; i < options.others; ++i) bay_.Plug({DeviceKind::Other, {}, {}, {}, {}});
}

bool Emulation::Stop() {
    control_.Stop();
    return fs_.Stop();
}

}  // namespace k5sim
