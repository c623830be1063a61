#include "model/emulated_key.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>

#include "k5_protocol.h"

namespace k5sim {

EmulatedKey::EmulatedKey(std::shared_ptr<const CommandTable> commands, std::uint64_t seed, std::uint64_t key_id,
                         std::size_t report_length)
    : commands_(std::move(commands)), report_length_(report_length), state_(commands_->NewKeyState(seed, key_id)) {}

int EmulatedKey::SetFeature(const Caller& caller, std::span<const std::uint8_t> report) {
    return Send(caller, report, Direction::Set);
}

int EmulatedKey::DriveSend(const Caller& caller, std::span<const std::uint8_t> request) {
    return Send(caller, request, Direction::DriveSend);
}

int EmulatedKey::GetFeature(const Caller& caller, std::span<std::uint8_t> report) {
    return Receive(caller, report, Direction::Get);
}

int EmulatedKey::DriveReceive(const Caller& caller, std::span<std::uint8_t> answer) {
    return Receive(caller, answer, Direction::DriveReceive);
}

int EmulatedKey::Send(const Caller& caller, std::span<const std::uint8_t> request, Direction direction) {
    // Outside the lock, so that a slow key still lets other handles reach it
    // and collide, as they would with a real one.
    std::this_thread::sleep_for(Delay());
    std::unique_lock lock(mutex_);
    // Checked after the delay: the key may have been pulled out meanwhile.
    if (unplugged_) return -ENODEV;
    // A report the key does not take for requests stalls the pipe, and leaves
    // the faults queued for a report that reaches the key.
    if (direction == Direction::Set && (request.empty() || request[0] != ReportIdRequest)) return -EPIPE;
    const std::optional<Fault> fault = TakeFault(send_faults_);
    if (fault == Fault::Vanish) return Vanish(lock);
    if (fault == Fault::SendFails) return -EIO;
    if (fault == Fault::SendShort) {
        const auto taken = request.first(request.size() - std::min<std::size_t>(request.size(), 1));
        log_.Record(caller, direction, taken);
        return static_cast<int>(taken.size());
    }
    NoteInterleaving(caller);
    const Request parsed(request);
    Bytes answer;
    if (auto scripted = TakeScript(parsed.Command())) {
        answer = std::move(*scripted);
    } else {
        answer = commands_->Answer(state_, parsed);
    }
    if (answer.empty()) {
        pending_.reset();
    } else {
        pending_ = Pending{std::move(answer), caller.handle, true};
    }
    log_.Record(caller, direction, request);
    // The request reached the key; only the driver's wait for its end ran out.
    if (fault == Fault::SendTimesOut) return -ETIMEDOUT;
    return static_cast<int>(request.size());
}

int EmulatedKey::Receive(const Caller& caller, std::span<std::uint8_t> buffer, Direction direction) {
    std::lock_guard lock(mutex_);
    if (unplugged_) return -ENODEV;
    if (direction == Direction::Get && (buffer.empty() || buffer[0] != ReportIdAnswer)) return -EPIPE;
    const std::optional<Fault> fault = TakeFault(get_faults_);
    if (fault == Fault::GetFails) return -EIO;
    if (fault == Fault::GetTimesOut) return -ETIMEDOUT;
    if (fault == Fault::GetEmpty) {
        log_.Record(caller, direction, {});
        return 0;
    }
    NoteInterleaving(caller);
    const Bytes answer = pending_ ? std::move(pending_->answer) : commands_->ReadRegister(state_);
    pending_.reset();
    // A feature report is at most a report long; a drive's answer as long as asked.
    const std::size_t length = direction == Direction::Get ? std::min(buffer.size(), report_length_)
                                                           : buffer.size();
    std::fill(buffer.begin(), buffer.end(), 0);
    std::copy_n(answer.begin(), std::min(answer.size(), length), buffer.begin());
    log_.Record(caller, direction, buffer.first(length));
    return static_cast<int>(length);
}

void EmulatedKey::Release(std::uint64_t handle) {
    std::lock_guard lock(mutex_);
    if (pending_ && pending_->owner == handle) pending_->owner_open = false;
}

void EmulatedKey::Unplug() {
    std::lock_guard lock(mutex_);
    unplugged_ = true;
}

void EmulatedKey::OnVanish(std::function<void()> unplug) {
    std::lock_guard lock(mutex_);
    unplug_ = std::move(unplug);
}

void EmulatedKey::ScriptAnswer(Bytes answer, std::optional<std::uint8_t> command) {
    std::lock_guard lock(mutex_);
    scripts_.push_back({std::move(answer), command});
}

void EmulatedKey::InjectFault(Fault fault) {
    std::lock_guard lock(mutex_);
    const bool on_send = fault == Fault::SendFails || fault == Fault::SendShort || fault == Fault::Vanish ||
                         fault == Fault::SendTimesOut;
    (on_send ? send_faults_ : get_faults_).push_back(fault);
}

void EmulatedKey::SetDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

std::vector<LogEntry> EmulatedKey::Log() const {
    std::lock_guard lock(mutex_);
    return log_.Entries();
}

void EmulatedKey::ClearLog() {
    std::lock_guard lock(mutex_);
    log_.Clear();
}

std::uint64_t EmulatedKey::Collisions() const {
    std::lock_guard lock(mutex_);
    return collisions_;
}

std::vector<std::string> EmulatedKey::RegionNames() const {
    std::lock_guard lock(mutex_);
    return state_.RegionNames();
}

Bytes EmulatedKey::ReadRegion(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return state_.Region(name);
}

void EmulatedKey::WriteRegion(const std::string& name, std::size_t offset, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    Bytes& region = state_.Region(name);
    if (offset > region.size() || bytes.size() > region.size() - offset) {
        throw std::out_of_range("bytes past the end of region '" + name + "' (" +
                                std::to_string(region.size()) + " bytes)");
    }
    std::copy(bytes.begin(), bytes.end(), region.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::chrono::milliseconds EmulatedKey::Delay() const {
    std::lock_guard lock(mutex_);
    return delay_;
}

std::optional<Fault> EmulatedKey::TakeFault(std::deque<Fault>& faults) {
    if (faults.empty()) return std::nullopt;
    Fault fault = faults.front();
    faults.pop_front();
    return fault;
}

std::optional<Bytes> EmulatedKey::TakeScript(std::uint8_t command) {
    auto applies = [command](const Script& script) { return !script.command || *script.command == command; };
    auto it = std::find_if(scripts_.begin(), scripts_.end(), applies);
    if (it == scripts_.end()) return std::nullopt;
    Bytes answer = std::move(it->answer);
    scripts_.erase(it);
    return answer;
}

void EmulatedKey::NoteInterleaving(const Caller& caller) {
    if (pending_ && pending_->owner_open && pending_->owner != caller.handle) ++collisions_;
}

int EmulatedKey::Vanish(std::unique_lock<std::mutex>& lock) {
    unplugged_ = true;
    auto unplug = unplug_;
    lock.unlock();
    if (unplug) unplug();
    return -ENODEV;
}

}  // namespace k5sim
