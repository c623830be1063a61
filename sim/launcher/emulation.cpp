#include "launcher/emulation.h"

#include "launcher/control_commands.h"
#include "launcher/files.h"

namespace k5sim {

Emulation::Emulation(const std::string& scratch, const Options& options)
    : fs_(MakeDirectory(scratch + "/hidraw")),
      dev_(MakeDirectory(scratch + "/hostdev")),
      bay_(fs_, dev_, sysfs_, options.seed),
      control_(scratch + "/control", [this](std::string_view line) { return AnswerControlLine(bay_, line); }) {
    PlugRequest key;
    key.kind = DeviceKind::Key;
    PlugRequest other;
    other.kind = DeviceKind::Other;
    for (unsigned i = 0; i < options.keys; ++i) bay_.Plug(key);
    for (unsigned i = 0; i < options.others; ++i) bay_.Plug(other);
}

bool Emulation::Stop() {
    control_.Stop();
    return fs_.Stop();
}

}  // namespace k5sim
