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

enum class Direction { Set, Get };

struct LogEntry {
    std::uint64_t seq = 0;
    std::uint64_t handle = 0;
    int pid = 0;
    Direction direction = Direction::Set;
    Bytes report;
};

// Keeps the newest kCapacity entries, so a long benchmark cannot exhaust
// memory; sequence numbers keep counting across drops and clears, so a reader
// sees where entries are missing.
class TrafficLog {
public:
    static constexpr std::size_t kCapacity = 1 << 16;

    void Record(const Caller& caller, Direction direction, std::span<const std::uint8_t> report);
    std::vector<LogEntry> Entries() const { return {entries_.begin(), entries_.end()}; }
    void Clear() { entries_.clear(); }

private:
    std::deque<LogEntry> entries_;
    std::uint64_t next_seq_ = 1;
};

}  // namespace k5sim
