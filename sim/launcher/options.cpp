#include "launcher/options.h"

#include <limits>
#include <string_view>

#include "common/wire_text.h"
#include "launcher/sim_error.h"

namespace k5sim {

const char* const kUsage =
    "usage: k5sim [options] -- COMMAND [ARGS...]\n"
    "Runs COMMAND in a private world with emulated K5 keys as hidraw devices.\n"
    "  --keys N     emulated keys at start (default 1)\n"
    "  --others N   other HID devices at start (default 0)\n"
    "  --seed N     seeds every random choice of the keys (default fixed)\n"
    "  --help       this text\n"
    "COMMAND finds the control socket in K5SIM_CONTROL. k5sim exits with COMMAND's\n"
    "status (128+N when signal N killed it), 125 when it cannot set up, 126 or\n"
    "127 when COMMAND cannot be started or found. sim/README.md (installed as\n"
    "share/doc/k5kit/sim/README.md) describes k5sim and its control requests.\n";

namespace {

std::uint64_t Number(std::string_view option, const char* value, std::uint64_t max) {
    if (value == nullptr) throw SimError(std::string(option) + " needs a number");
    auto number = wire::ParseDecimal(value);
    if (!number || *number > max) throw SimError(std::string("bad number for ") + std::string(option) + ": " + value);
    return *number;
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
    Options options;
    constexpr auto kMaxCount = std::numeric_limits<unsigned>::max();
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--help") {
            options.help = true;
        } else if (arg == "--keys") {
            options.keys = static_cast<unsigned>(Number(arg, value, kMaxCount));
            ++i;
        } else if (arg == "--others") {
            options.others = static_cast<unsigned>(Number(arg, value, kMaxCount));
            ++i;
        } else if (arg == "--seed") {
            options.seed = Number(arg, value, std::numeric_limits<std::uint64_t>::max());
            ++i;
        } else if (arg.starts_with("-")) {
            throw SimError("unknown option " + std::string(arg));
        } else {
            break;
        }
    }
    options.command.assign(argv + i, argv + argc);
    if (options.command.empty() && !options.help) throw SimError("no COMMAND to run");
    return options;
}

}  // namespace k5sim
