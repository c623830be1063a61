// Ground for the tests of the password-guarded memories: a key whose two
// passwords are known, and the block requests of the traffic log read back as
// the (address, count) pieces they name.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "byte_pattern.h"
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

// What a caller's buffer holds where nothing may be written.
constexpr std::uint8_t kUntouched = 0xEE;

struct Piece {
    int address;
    int count;
    bool operator==(const Piece&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Piece& piece) {
    return out << piece.count << "@" << piece.address;
}

// A call on a range of memory: the result it must give and the pieces it must
// send, as (address, count).
struct PieceCase {
    int address;
    int length;
    int result;
    std::vector<Piece> pieces;
};

// A call that must be refused before anything reaches the key.
struct Refusal {
    const char* name;
    int result;
    int actual;
};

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

    void ExpectRefusedBeforeSending(std::initializer_list<Refusal> refusals) const {
        for (const Refusal& refusal : refusals) EXPECT_EQ(refusal.actual, refusal.result) << refusal.name;
        EXPECT_TRUE(sim_.Log(key_.id).empty());
    }

    // One ranged read into a buffer of untouched bytes: the result, the pieces
    // sent, and exactly the range's bytes copied, none past it.
    template <typename ReadInto>
    void ExpectRead(const PieceCase& c, ReadInto read) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes at " << c.address);
        sim_.ClearLog(key_.id);
        Bytes out(kReadPasswordSlot + 1, kUntouched);
        EXPECT_EQ(read(out.data()), c.result);
        EXPECT_EQ(SentPieces(), c.pieces);
        if (c.result != 0 || c.length <= 0) return;
        const auto length = static_cast<std::size_t>(c.length);
        EXPECT_EQ(Slice(out, 0, length), Slice(Memory(), static_cast<std::size_t>(c.address), length));
        EXPECT_EQ(out[length], kUntouched) << "wrote past the length";
    }

    // The block address and count of every request sent (bytes 2, 3 and 4).
    std::vector<Piece> SentPieces() const {
        std::vector<Piece> pieces;
        for (const Bytes& report : Sent()) pieces.push_back({report[2] / 2 * 256 + report[3], report[4]});
        return pieces;
    }
};

}  // namespace k5test
