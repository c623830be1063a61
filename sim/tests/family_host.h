// Drives the command families the way the key runs them, without FUSE or the
// exchange rules: a hand-built request, zero-filled to a report as the key
// receives it, straight into the command table.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/wire_text.h"
#include "k5_protocol.h"
#include "model/command_table.h"

namespace k5sim {

// Hex pairs; spaces between them are for the reader.
inline Bytes HexBytes(std::string_view hex) {
    std::string digits;
    for (char c : hex) {
        if (c != ' ') digits.push_back(c);
    }
    auto bytes = wire::ParseHex(digits);
    if (!bytes) throw std::invalid_argument("not hex: " + std::string(hex));
    return *bytes;
}

// The bytes of a text with its NUL, as the bridge puts a password half.
inline Bytes TextBytes(std::string_view text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

inline Bytes Byte(std::size_t v) { return {static_cast<std::uint8_t>(v)}; }
inline Bytes Le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
inline Bytes Le32(std::uint32_t v) {
    return Join({Le16(static_cast<std::uint16_t>(v)), Le16(static_cast<std::uint16_t>(v >> 16))});
}

// Distinct bytes, so a byte in the wrong place shows.
inline Bytes Pattern(std::size_t count, std::uint8_t first = 1) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + 5 * i);
    return bytes;
}

class FamilyHost {
public:
    template <typename Register>
    explicit FamilyHost(Register register_family)
        : table_(Filled(register_family)), state_(table_.FactoryRegions(), 1, 0) {}

    // `request` from the command code on; the answer from the report-id
    // position on, as the handler gives it.
    Bytes Send(const Bytes& request) {
        if (request.size() > ReportSize - 1) throw std::invalid_argument("request longer than a report");
        Bytes report(ReportSize, 0);
        report[0] = ReportIdRequest;
        std::copy(request.begin(), request.end(), report.begin() + 1);
        return table_.Answer(state_, Request(report));
    }
    // The answer's first `n` bytes, zero-filled as the report would be.
    Bytes Head(const Bytes& request, std::size_t n) {
        Bytes answer = Send(request);
        answer.resize(n, 0);
        return answer;
    }

    Bytes& Region(const std::string& name) { return state_.Region(name); }

private:
    template <typename Register>
    static CommandTable Filled(Register register_family) {
        CommandTable table;
        register_family(table);
        return table;
    }

    CommandTable table_;
    KeyState state_;
};

}  // namespace k5sim
