#include "model/traffic_log.h"

namespace k5sim {

void TrafficLog::Record(const Caller& caller, Direction direction, std::span<const std::uint8_t> report) {
    if (entries_.size() == kCapacity) entries_.pop_front();
    entries_.push_back({next_seq_++, caller.handle, caller.pid, direction, Bytes(report.begin(), report.end())});
}

}  // namespace k5sim
