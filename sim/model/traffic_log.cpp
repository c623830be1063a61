#include "model/traffic_log.h"

namespace k5sim {

void TrafficLog::Record(const Caller& caller, Direction direction, std::span<const std::uint8_t> report) {
    while (!entries_.empty() &&
           (entries_.size() == kCapacity || report_bytes_ + report.size() > kMaxReportBytes)) {
        DropOldest();
    }
    entries_.push_back({next_seq_++, caller.handle, caller.pid, direction, Bytes(report.begin(), report.end())});
    report_bytes_ += report.size();
}

void TrafficLog::Clear() {
    entries_.clear();
    report_bytes_ = 0;
}

void TrafficLog::DropOldest() {
    report_bytes_ -= entries_.front().report.size();
    entries_.pop_front();
}

}  // namespace k5sim
