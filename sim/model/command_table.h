// The emulated key's command set as data: named state regions and one handler
// per command code, filled in by the command families (families/), so the key
// itself only dispatches.
//
// The answer rule every handler follows: the bytes a handler returns become
// the key's pending answer, which the next get-feature fetches from the
// report-id position on (zero-filled to the report length). An EMPTY answer
// means the command leaves no answer pending, as the register writes do: the
// next get-feature is then a data-register read, exactly as if no request had
// come since the last get. A command that wants to answer zeros returns a
// non-empty vector of zeros.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace k5sim {

using Bytes = std::vector<std::uint8_t>;

// The key's state: named byte regions (memories, passwords, flags, settings),
// registered by the families. Not thread-safe by itself; the key that owns it
// serialises every access.
class KeyState {
public:
    // The random source is seeded from the session seed and the key's id, so
    // a run with the same seed repeats every random choice of every key.
    KeyState(std::map<std::string, Bytes> regions, std::uint64_t seed, std::uint64_t key_id);

    Bytes& Region(const std::string& name);  // throws std::out_of_range for an unknown name
    const Bytes& Region(const std::string& name) const;
    std::vector<std::string> RegionNames() const;
    std::mt19937_64& Random();

private:
    std::map<std::string, Bytes> regions_;
    std::mt19937_64 random_;
};

// A request report as the key received it: Byte(0) is the report id, Byte(1)
// the command code. A view: valid only while the handler runs.
class Request {
public:
    explicit Request(std::span<const std::uint8_t> report) : report_(report) {}

    std::uint8_t Byte(std::size_t i) const;  // 0 past the end
    std::size_t Size() const;
    std::span<const std::uint8_t> Bytes(std::size_t from, std::size_t count) const;  // clipped at the end
    std::uint8_t Command() const { return Byte(1); }

private:
    std::span<const std::uint8_t> report_;
};

// The answer bytes from the report-id position on; see the answer rule above.
using Handler = std::function<Bytes(KeyState&, const Request&)>;
using RegisterReadHandler = std::function<Bytes(KeyState&)>;
// Runs once for each new key, after the factory regions are in place, so a
// family can give every key values of its own from state.Random().
using NewKeyHandler = std::function<void(KeyState&)>;

class CommandTable {
public:
    // Two families claiming one region name or one command code is a bug in
    // the families; these throw std::logic_error so it shows at start-up.
    void AddRegion(std::string name, Bytes initial);  // the factory contents
    void On(std::uint8_t command, Handler handler);
    void OnRegisterRead(RegisterReadHandler handler);
    void OnNewKey(NewKeyHandler handler);

    const std::map<std::string, Bytes>& FactoryRegions() const { return regions_; }
    // A command no family handles answers all zeros.
    Bytes Answer(KeyState& state, const Request& request) const;
    // The data-register read; all zeros when no family provides it.
    Bytes ReadRegister(KeyState& state) const;
    // The factory regions, then every family's per-key values, in the order
    // the families were registered (so a seed repeats them).
    KeyState NewKeyState(std::uint64_t seed, std::uint64_t key_id) const;

private:
    std::map<std::string, Bytes> regions_;
    std::array<Handler, 256> handlers_;
    RegisterReadHandler register_read_;
    std::vector<NewKeyHandler> new_key_;
};

// Each family file defines one `void RegisterXxxCommands(CommandTable&)`;
// families/families.cpp has RegisterAllFamilies calling each.

}  // namespace k5sim
