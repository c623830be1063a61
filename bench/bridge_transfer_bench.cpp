// One command-and-data exchange through the bridge's device class, over the
// key's HID interface and over its drive, against vexlan's GetBufCarryData
// on the same emulated key: the ratio is what the bridge's own access costs
// beside vexlan's.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench_key.h"
#include "k5.h"
#include "ratio.h"
#include "sim_client.h"
#include "vexlan.h"

namespace {

// No family of the emulated key answers it, so the key's side is the same
// small step in every run.
constexpr unsigned char kQuietCommand = 0x7F;
constexpr int kPayload = 16;

// Plugs in the first key's drive as disk sdc, which is drive E:.
std::string PlugKeyDrive() {
    k5sim::SimClient sim = k5sim::SimClient::FromEnvironment();
    for (const auto& device : sim.List()) {
        if (!device.is_key) continue;
        k5sim::SimClient::DriveOptions options;
        options.key = device.id;
        options.name = "sdc";
        sim.AddDrive(options);
        return "\\\\.\\E:";
    }
    throw std::runtime_error("no emulated key: run under k5sim");
}

template <typename Exchange>
void Run(benchmark::State& state, Exchange exchange) {
    unsigned char payload[kPayload] = {1, 2, 3, 4};
    unsigned char data[kPayload];
    for (auto _ : state) {
        if (exchange(payload, data) != ErrNone) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
}

void BM_BridgeCarry_Vexlan(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    Run(state, [&](const unsigned char* payload, unsigned char* data) {
        return GetBufCarryData(kQuietCommand, payload, kPayload, data, kPayload, path.c_str());
    });
}
BENCHMARK(BM_BridgeCarry_Vexlan)->UseRealTime();

void BM_BridgeCarry_K5OverHid(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    Run(state, [&](const unsigned char* payload, unsigned char* data) {
        return GlobalK5.GetBufCarryData(kQuietCommand, payload, kPayload, data, kPayload, path.c_str());
    });
}
BENCHMARK(BM_BridgeCarry_K5OverHid)->UseRealTime();
K5_BENCH_RATIO(BM_BridgeCarry_K5OverHid, BM_BridgeCarry_Vexlan);

void BM_BridgeCarry_K5OverDrive(benchmark::State& state) {
    static const std::string path = PlugKeyDrive();
    Run(state, [&](const unsigned char* payload, unsigned char* data) {
        return GlobalK5.GetBufCarryData(kQuietCommand, payload, kPayload, data, kPayload, path.c_str());
    });
}
BENCHMARK(BM_BridgeCarry_K5OverDrive)->UseRealTime();
K5_BENCH_RATIO(BM_BridgeCarry_K5OverDrive, BM_BridgeCarry_Vexlan);

}  // namespace
