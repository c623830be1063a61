#include "launcher/sim_error.h"

#include <cerrno>
#include <cstring>

namespace k5sim {

void ThrowSystemError(const std::string& what) { throw SimError(what + ": " + std::strerror(errno)); }

}  // namespace k5sim
