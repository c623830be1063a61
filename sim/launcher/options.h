// The command line of k5sim.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace k5sim {

struct Options {
    unsigned keys = 1;
    unsigned others = 0;
    // Fixed, so that runs repeat themselves unless asked otherwise.
    std::uint64_t seed = 0x6b35'73696d;
    bool help = false;
    std::vector<std::string> command;
};

extern const char* const kUsage;

// Throws SimError for a command line that cannot be run.
Options ParseOptions(int argc, char** argv);

}  // namespace k5sim
