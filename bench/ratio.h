// Pairs a benchmark with the named reference it is measured against; the
// bench's main prints each pair's time ratio after the run.
#pragma once

namespace k5bench {

struct RatioPair {
    RatioPair(const char* subject, const char* reference);
};

}  // namespace k5bench

#define K5_BENCH_CONCAT_(a, b) a##b
#define K5_BENCH_CONCAT(a, b) K5_BENCH_CONCAT_(a, b)
// K5_BENCH_RATIO(BM_Mine, BM_Reference): prints time(BM_Mine) / time(BM_Reference).
#define K5_BENCH_RATIO(subject, reference) \
    static ::k5bench::RatioPair K5_BENCH_CONCAT(k5_ratio_, __LINE__)(#subject, #reference)
