// The key every device benchmark runs against: the first one k5sim plugs in.
#pragma once

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "vexlan.h"

namespace k5bench {

inline std::string FirstKeyPath() {
    char path[260] = {};
    if (FindPort(0, path) != ErrNone) throw std::runtime_error("no emulated key: run under k5sim");
    return path;
}

// Exchanges per second and the time of one, for a benchmark whose iteration
// makes per_iteration library exchanges.
inline void CountExchanges(benchmark::State& state, int per_iteration) {
    const auto exchanges = static_cast<double>(state.iterations()) * per_iteration;
    state.counters["exchanges/s"] = benchmark::Counter(exchanges, benchmark::Counter::kIsRate);
    state.counters["per_exchange"] =
        benchmark::Counter(exchanges, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace k5bench
