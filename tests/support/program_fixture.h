// Ground for the program tests: status words as the key answers them.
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
class ProgramTest : public MemoryTest {};

}  // namespace k5test
