// Runs every benchmark, then prints the ratio of each registered pair, so a
// figure is always read beside its reference from the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ratio.h"

namespace k5bench {
namespace {

std::vector<std::pair<std::string, std::string>>& Pairs() {
    static std::vector<std::pair<std::string, std::string>> pairs;
    return pairs;
}

// Keeps each run's real time per iteration, keyed by the run's full name.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // In seconds, so that pairs whose runs report in other units compare alike.
                times_[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& times() const { return times_; }

private:
    std::map<std::string, double> times_;
};

// A pair names benchmarks without arguments; runs with the same suffix
// ("/64", "/real_time") are paired with each other.
void PrintRatios(const std::map<std::string, double>& times) {
    if (Pairs().empty()) return;
    std::printf("\n%-56s %-44s %10s\n", "benchmark", "reference", "ratio");
    for (const auto& [subject, reference] : Pairs()) {
        for (const auto& [name, time] : times) {
            if (name.rfind(subject, 0) != 0) continue;
            std::string suffix = name.substr(subject.size());
            if (!suffix.empty() && suffix[0] != '/') continue;
            auto ref = times.find(reference + suffix);
            if (ref == times.end() || ref->second <= 0) {
                std::printf("%-56s %-44s %10s\n", name.c_str(), (reference + suffix).c_str(), "no reference");
                continue;
            }
            std::printf("%-56s %-44s %10.3f\n", name.c_str(), (reference + suffix).c_str(), time / ref->second);
        }
    }
}

}  // namespace

RatioPair::RatioPair(const char* subject, const char* reference) { Pairs().emplace_back(subject, reference); }

}  // namespace k5bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    k5bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    k5bench::PrintRatios(reporter.times());
    return 0;
}
