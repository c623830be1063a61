// The boundary of both libraries' C interfaces: no C++ exception may leave an
// export, so an export whose body can throw (an allocation, above all) runs
// the body through GuardedExport, which turns the exception into the
// export's documented failure. A thread being cancelled still unwinds
// through it, as cancellation requires.
#pragma once

#include <cxxabi.h>

#include <utility>

namespace k5 {

template <typename Body>
int GuardedExport(int failure, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        return failure;
    }
}

// An export without a result has nothing to report: it leaves its outputs as
// far as the body got, so bodies do their allocating before their writing.
template <typename Body>
void GuardedExport(Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
    }
}

}  // namespace k5
