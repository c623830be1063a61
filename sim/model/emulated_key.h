// One emulated key as its hidraw node sees it: request reports in, answer
// reports out, and the test controls on the side. Every public function may be
// called from any thread (the FUSE server serves in several); one mutex
// serialises the key, as a real key handles one report at a time.
//
// The exchange rule: each accepted request report (feature report 2) is
// answered by its command's handler, or by the next matching scripted answer,
// and that answer stays pending until the next get-feature (report 1) fetches
// it. A get with nothing pending -- no request since the last get, or only
// requests that leave no answer -- is the data-register read.
//
// Collisions count exchanges another open handle broke into: a set-feature
// from handle B, or a get-feature by B, while an answer requested by a handle
// A that is still open is pending. B's get then receives A's answer, as it
// would from a real key. An answer whose handle was closed unfetched is stale,
// not interleaved: it is still delivered, but counts no collision.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "k5_protocol.h"
#include "model/command_table.h"
#include "model/traffic_log.h"

namespace k5sim {

// One-shot faults; each applies to the next exchange of its direction that
// reaches the key (a report of the wrong id stalls first), in the order they
// were injected.
enum class Fault {
    SendFails,  // the next set-feature fails with -EIO; the key sees nothing
    SendShort,  // the next set-feature takes one byte less; the key drops the broken report
    GetFails,   // the next get-feature fails with -EIO; the pending answer stays
    GetEmpty,   // the next get-feature gives 0 bytes; the pending answer stays
    Vanish,     // the key is unplugged at the next set-feature, which fails with -ENODEV
    SendTimesOut,  // the next set-feature is taken as usual, then fails with -ETIMEDOUT
    GetTimesOut,   // the next get-feature fails with -ETIMEDOUT; the pending answer stays
};

class EmulatedKey {
public:
    // report_length: of its feature reports, id included, as its descriptor says.
    EmulatedKey(std::shared_ptr<const CommandTable> commands, std::uint64_t seed, std::uint64_t key_id,
                std::size_t report_length = ReportSize);

    // Report traffic as the hidraw node hands it on: byte 0 is the report id;
    // the result is what the ioctl returns (bytes taken or given, or -errno).
    int SetFeature(const Caller& caller, std::span<const std::uint8_t> report);
    // Fills the whole buffer (the answer, then zeros) and returns the report
    // length given, at most the key's.
    int GetFeature(const Caller& caller, std::span<std::uint8_t> report);
    // The same requests and answers over the key's drive (vendor SCSI send
    // and receive): the request from the report-id position on, whatever
    // byte 0 holds, and the answer from that position into the whole buffer,
    // zero-filled. Faults and the delay apply as to feature reports; the
    // results are the same.
    int DriveSend(const Caller& caller, std::span<const std::uint8_t> request);
    int DriveReceive(const Caller& caller, std::span<std::uint8_t> answer);
    // The handle was closed.
    void Release(std::uint64_t handle);
    // The key was pulled out: every report from then on fails with -ENODEV,
    // a set-feature already asleep in its delay included.
    void Unplug();
    // How the Vanish fault pulls the key out; called without the key's lock held.
    void OnVanish(std::function<void()> unplug);

    // Test controls.
    // An empty scripted answer leaves no answer pending, like a register write.
    void ScriptAnswer(Bytes answer, std::optional<std::uint8_t> command = {});
    void InjectFault(Fault fault);
    void SetDelay(std::chrono::milliseconds delay);  // slept at each set-feature
    std::vector<LogEntry> Log() const;
    void ClearLog();
    std::uint64_t Collisions() const;
    std::vector<std::string> RegionNames() const;
    Bytes ReadRegion(const std::string& name) const;  // std::out_of_range for an unknown name
    // std::out_of_range for an unknown name or bytes past the region's end.
    void WriteRegion(const std::string& name, std::size_t offset, std::span<const std::uint8_t> bytes);

private:
    struct Pending {
        Bytes answer;
        std::uint64_t owner;
        bool owner_open;
    };
    struct Script {
        Bytes answer;
        std::optional<std::uint8_t> command;
    };

    std::chrono::milliseconds Delay() const;
    // The two halves of every exchange, over either transport.
    int Send(const Caller& caller, std::span<const std::uint8_t> request, Direction direction);
    int Receive(const Caller& caller, std::span<std::uint8_t> buffer, Direction direction);
    static std::optional<Fault> TakeFault(std::deque<Fault>& faults);
    std::optional<Bytes> TakeScript(std::uint8_t command);
    void NoteInterleaving(const Caller& caller);
    int Vanish(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::shared_ptr<const CommandTable> commands_;
    const std::size_t report_length_;
    KeyState state_;
    std::optional<Pending> pending_;
    std::deque<Script> scripts_;
    std::deque<Fault> send_faults_;
    std::deque<Fault> get_faults_;
    bool unplugged_ = false;
    std::chrono::milliseconds delay_{0};
    TrafficLog log_;
    std::uint64_t collisions_ = 0;
    std::function<void()> unplug_;
};

}  // namespace k5sim
