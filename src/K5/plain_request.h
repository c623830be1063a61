// A request of the plain exchange: the command code at byte 1 and its
// arguments after it, in a report-sized buffer whose other bytes stay zero.
// The identity, register and cipher families build theirs with it.
#pragma once

#include <array>
#include <span>

#include "vexlan.h"

namespace k5 {

class PlainRequest {
public:
    explicit PlainRequest(unsigned char command) { bytes_[1] = command; }

    PlainRequest& Add(unsigned char byte) {
        bytes_[static_cast<std::size_t>(++handed_)] = byte;
        return *this;
    }
    PlainRequest& Add(std::span<const unsigned char> bytes) {
        for (unsigned char byte : bytes) Add(byte);
        return *this;
    }

    // Hands the code and every byte added, and copies `read` answer bytes
    // into answer; the transfer's result.
    int Exchange(unsigned char* answer, int read, const char* path) const {
        return Hanldetransfe(path, bytes_.data(), handed_, answer, read, ReportSize);
    }

private:
    std::array<unsigned char, ReportSize> bytes_{};
    int handed_ = 1;
};

}  // namespace k5
