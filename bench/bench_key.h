// The key every device benchmark runs against: the first one k5sim plugs in.
#pragma once

#include <stdexcept>
#include <string>

#include "vexlan.h"

namespace k5bench {

inline std::string FirstKeyPath() {
    char path[260] = {};
    if (FindPort(0, path) != ErrNone) throw std::runtime_error("no emulated key: run under k5sim");
    return path;
}

}  // namespace k5bench
