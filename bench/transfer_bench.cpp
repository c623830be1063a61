// One library exchange (fresh device list, open, lock, send, get, close)
// against the bare hidapi pair on a handle that is already open, on the same
// emulated key. The ratio is what the per-exchange listing and open cost.
#include <benchmark/benchmark.h>
#include <hidapi.h>

#include <string>

#include "bench_key.h"
#include "ratio.h"
#include "vexlan.h"

namespace {

void BM_Transfer_Hanldetransfe(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    unsigned char request[ReportSize] = {0, CmdRegisterWrite, 1, 2, 3, 4};
    unsigned char answer[ReportSize];
    for (auto _ : state) {
        if (Hanldetransfe(path.c_str(), request, ReportSize - 1, answer, ReportSize, ReportSize) != ErrNone) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
}
BENCHMARK(BM_Transfer_Hanldetransfe)->UseRealTime();

// Reference: the same report pair on a handle opened once.
void BM_Transfer_HidapiOpenHandle(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    hid_device* device = hid_open_path(path.c_str());
    if (device == nullptr) {
        state.SkipWithError("open failed");
        return;
    }
    unsigned char report[ReportSize] = {ReportIdRequest, CmdRegisterWrite, 1, 2, 3, 4};
    for (auto _ : state) {
        report[0] = ReportIdRequest;
        hid_send_feature_report(device, report, sizeof report);
        report[0] = ReportIdAnswer;
        hid_get_feature_report(device, report, sizeof report);
    }
    hid_close(device);
}
BENCHMARK(BM_Transfer_HidapiOpenHandle)->UseRealTime();
K5_BENCH_RATIO(BM_Transfer_Hanldetransfe, BM_Transfer_HidapiOpenHandle);

}  // namespace
