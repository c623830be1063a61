// Every report a key exchanged, in order, for tests to read back.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "model/command_table.h"

namespace k5sim {

// Who is talking to the key: the open handle (one per open of the node) and
// the process that opened it.
struct Caller {
    std::uint64_t handle = 0;
    int pid = 0;
};

// Set and Get are feature reports; DriveSend and DriveReceive the same
// requests and answers carried by vendor SCSI commands on the key's drive.
enum class Direction { Set, Get, DriveSend, DriveReceive };

struct LogEntry {
    std::uint64_t seq = 0;
    std::uint64_t handle = 0;
    int pid = 0;
    Direction direction = Direction::Set;
    Bytes report;
};

// Keeps the newest entries, at most kCapacity of them and kMaxReportBytes of
// report bytes in all (reports reach 16 KiB), so a long benchmark cannot
// exhaust memory; sequence numbers keep counting across drops and clears, so a
// reader sees where entries are missing.
class TrafficLog {
public:
    static constexpr std::size_t kCapacity = 1 << 16;
    static constexpr std::size_t kMaxReportBytes = 16 << 20;

    void Record(const Caller& caller, Direction direction, std::span<const std::uint8_t> report);
    std::vector<LogEntry> Entries() const { return {entries_.begin(), entries_.end()}; }
    void Clear();

private:
    void DropOldest();

    std::deque<LogEntry> entries_;
    std::size_t report_bytes_ = 0;
    std::uint64_t next_seq_ = 1;
};

}  // namespace k5sim
