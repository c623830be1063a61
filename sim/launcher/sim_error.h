// The one failure type of the launcher: a step of building or changing the
// emulated machine failed, with the reason in words.
#pragma once

#include <stdexcept>
#include <string>

namespace k5sim {

class SimError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws SimError with `what` and the text of the current errno.
[[noreturn]] void ThrowSystemError(const std::string& what);

}  // namespace k5sim
