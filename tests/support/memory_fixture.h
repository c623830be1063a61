// Ground for the tests of the password-guarded memories: a key whose two
// passwords are known, and the block requests of the traffic log read back as
// the (address, count) pieces they name.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace k5test {

struct Password {
    const char* high;
    const char* low;
    Bytes bytes;  // the 8 bytes the pair names, as requests carry them
};

inline const Password kReadPassword{"01020304", "05060708", FromHex("0102030405060708")};
inline const Password kWritePassword{"A1A2A3A4", "a5a6a7a8", FromHex("A1A2A3A4A5A6A7A8")};
inline const Password kWrongPassword{"DEADBEEF", "00000000", FromHex("DEADBEEF00000000")};

// Where the key keeps the two passwords in its user memory.
constexpr std::size_t kReadPasswordSlot = 496;

struct Piece {
    int address;
    int count;
    bool operator==(const Piece&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Piece& piece) {
    return out << piece.count << "@" << piece.address;
}

// Distinct nonzero bytes, so a byte in the wrong place shows.
inline Bytes Pattern(std::size_t count, std::uint8_t first = 1) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i * 7);
    return bytes;
}

inline Bytes Concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

inline Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

class MemoryTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim_.WriteRegion(key_.id, "user_memory", kReadPasswordSlot, Concat(kReadPassword.bytes, kWritePassword.bytes));
    }

    Bytes Region(const std::string& name) const { return sim_.ReadRegion(key_.id, name); }
    Bytes Memory() const { return Region("user_memory"); }
    void SetMemory(std::size_t address, const Bytes& bytes) { sim_.WriteRegion(key_.id, "user_memory", address, bytes); }

    // The block address and count of every request sent (bytes 2, 3 and 4).
    std::vector<Piece> SentPieces() const {
        std::vector<Piece> pieces;
        for (const Bytes& report : Sent()) pieces.push_back({report[2] / 2 * 256 + report[3], report[4]});
        return pieces;
    }
};

}  // namespace k5test
