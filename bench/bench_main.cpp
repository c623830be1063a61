// Runs every benchmark, then prints the ratio of each registered pair, so a
// figure is always read beside its reference from the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// Keeps each run's real time per iteration, keyed by the run's full name:
// the median over its repetitions when it was repeated, as one machine's
// load drifts between runs made one after another.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration) samples_[name].push_back(Seconds(run));
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") medians_[name] = Seconds(run);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> times() const {
        std::map<std::string, double> times = medians_;
        for (auto [name, samples] : samples_) {
            if (times.count(name) != 0) continue;
            std::sort(samples.begin(), samples.end());
            times[name] = samples[samples.size() / 2];
        }
        return times;
    }

private:
    // In seconds, so that pairs whose runs report in other units compare alike.
    static double Seconds(const Run& run) {
        return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, double> medians_;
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
