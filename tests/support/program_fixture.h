// Ground for the program tests: status words and the program requests of
// the traffic log.
#pragma once

#include <string>
#include <vector>

#include "memory_fixture.h"
#include "tea_reference.h"

namespace k5test {

// A status word as the key answers it, little-endian.
inline Bytes StatusBytes(std::uint16_t status) {
    return {static_cast<std::uint8_t>(status & 0xFF), static_cast<std::uint8_t>(status >> 8)};
}

// The memory tests' ground serves for its refusal and piece helpers; the
// passwords it sets do not matter here.
class ProgramTest : public MemoryTest {
protected:
    // The requests sent with one command code, in order.
    std::vector<Bytes> SentWith(std::uint8_t command) const {
        std::vector<Bytes> requests;
        for (Bytes& report : Sent()) {
            if (report[1] == command) requests.push_back(std::move(report));
        }
        return requests;
    }
};

}  // namespace k5test
