// The text forms the control protocol is written in, shared by the server in
// k5sim and by every client, so both sides read and write them alike.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k5sim::wire {

// Bytes as lower-case hex pairs without separators; no bytes at all as "-",
// so that every field of a line stays a visible word.
std::string Hex(std::span<const std::uint8_t> bytes);
// Accepts either case and "-" for no bytes; empty for anything else.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text);

// A whole word of decimal digits.
std::optional<std::uint64_t> ParseDecimal(std::string_view text);
// A whole word of hex digits, with or without a 0x prefix.
std::optional<std::uint64_t> ParseHexNumber(std::string_view text);
// "0x" and four lower-case hex digits, as vendor and product ids are written.
std::string HexId(std::uint16_t id);

// The words of a line, split at spaces and tabs.
std::vector<std::string_view> Words(std::string_view line);

}  // namespace k5sim::wire
