// k5sim's own exit statuses, beside COMMAND's, which it passes through. The
// numbers are those env(1) and shells use, so scripts can tell them apart.
#pragma once

namespace k5sim {

constexpr int kSimFailed = 125;       // k5sim could not build its machine; COMMAND never ran
constexpr int kCommandNotRun = 126;   // COMMAND was found but could not be started
constexpr int kCommandNotFound = 127;

}  // namespace k5sim
