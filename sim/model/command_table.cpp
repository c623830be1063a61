#include "model/command_table.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "k5_protocol.h"

namespace k5sim {
namespace {

Bytes ZeroAnswer() { return Bytes(ReportSize, 0); }

}  // namespace

KeyState::KeyState(std::map<std::string, Bytes> regions, std::uint64_t seed, std::uint64_t key_id)
    : regions_(std::move(regions)) {
    std::seed_seq seeds{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                        static_cast<std::uint32_t>(key_id), static_cast<std::uint32_t>(key_id >> 32)};
    random_.seed(seeds);
}

Bytes& KeyState::Region(const std::string& name) {
    return const_cast<Bytes&>(std::as_const(*this).Region(name));
}

const Bytes& KeyState::Region(const std::string& name) const {
    auto it = regions_.find(name);
    if (it == regions_.end()) throw std::out_of_range("no region '" + name + "'");
    return it->second;
}

std::vector<std::string> KeyState::RegionNames() const {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : regions_) names.push_back(name);
    return names;
}

std::mt19937_64& KeyState::Random() { return random_; }

std::uint8_t Request::Byte(std::size_t i) const { return i < report_.size() ? report_[i] : 0; }

std::size_t Request::Size() const { return report_.size(); }

std::span<const std::uint8_t> Request::Bytes(std::size_t from, std::size_t count) const {
    if (from >= report_.size()) return {};
    return report_.subspan(from, std::min(count, report_.size() - from));
}

void CommandTable::AddRegion(std::string name, Bytes initial) {
    if (regions_.contains(name)) throw std::logic_error("region '" + name + "' is registered twice");
    regions_.emplace(std::move(name), std::move(initial));
}

void CommandTable::On(std::uint8_t command, Handler handler) {
    if (handlers_[command]) throw std::logic_error("command " + std::to_string(command) + " is handled twice");
    handlers_[command] = std::move(handler);
}

void CommandTable::OnRegisterRead(RegisterReadHandler handler) {
    if (register_read_) throw std::logic_error("the register read is handled twice");
    register_read_ = std::move(handler);
}

void CommandTable::OnNewKey(NewKeyHandler handler) { new_key_.push_back(std::move(handler)); }

KeyState CommandTable::NewKeyState(std::uint64_t seed, std::uint64_t key_id) const {
    KeyState state(regions_, seed, key_id);
    for (const NewKeyHandler& handler : new_key_) handler(state);
    return state;
}

Bytes CommandTable::Answer(KeyState& state, const Request& request) const {
    const Handler& handler = handlers_[request.Command()];
    return handler ? handler(state, request) : ZeroAnswer();
}

Bytes CommandTable::ReadRegister(KeyState& state) const {
    return register_read_ ? register_read_(state) : ZeroAnswer();
}

}  // namespace k5sim
