// One library exchange (fresh device list, open, lock, send, get, close) on
// an emulated key, against the bare hidapi pair on a handle that is already
// open (what the per-exchange listing and open cost) and against the bare
// list, open, pair and close (what the library adds to them).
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

// Reference: the bare sequence no exchange can do without, as the library
// keeps no handle: list every device, open the path, send, get, close. The
// ratio is the library's own share: the lock, its checks and its buffers.
void BM_Transfer_BareSequence(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    unsigned char report[ReportSize] = {ReportIdRequest, CmdRegisterWrite, 1, 2, 3, 4};
    for (auto _ : state) {
        hid_device_info* devices = hid_enumerate(0, 0);
        hid_device* device = hid_open_path(path.c_str());
        if (device == nullptr) {
            hid_free_enumeration(devices);
            state.SkipWithError("open failed");
            break;
        }
        report[0] = ReportIdRequest;
        hid_send_feature_report(device, report, sizeof report);
        report[0] = ReportIdAnswer;
        hid_get_feature_report(device, report, sizeof report);
        hid_close(device);
        hid_free_enumeration(devices);
    }
}
BENCHMARK(BM_Transfer_BareSequence)->UseRealTime();
K5_BENCH_RATIO(BM_Transfer_Hanldetransfe, BM_Transfer_BareSequence);

}  // namespace
