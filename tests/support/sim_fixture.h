// Shared ground for device tests: each test starts with exactly one fresh
// emulated key and nothing else plugged in, so tests never see each other's
// keys, scripts or traffic.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim_client.h"

namespace k5test {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(std::string_view hex);
// Two upper-case digits per byte, as the library writes hex texts.
std::string UpperHex(const Bytes& bytes);
// A report of `size` bytes that begins with `head` and is zero after it.
Bytes Report(const Bytes& head, std::size_t size = 257);

class SimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const char* path() const { return key_.path.c_str(); }
    // Requests the key received, and answers it gave, since the test began.
    std::vector<Bytes> Sent(int id) const;
    std::vector<Bytes> Fetched(int id) const;
    std::vector<Bytes> Sent() const { return Sent(key_.id); }
    std::vector<Bytes> Fetched() const { return Fetched(key_.id); }
    // The requests sent with one command code, in order.
    std::vector<Bytes> SentWith(std::uint8_t command) const;

    mutable k5sim::SimClient sim_ = k5sim::SimClient::FromEnvironment();
    k5sim::SimClient::Device key_{};
};

}  // namespace k5test
