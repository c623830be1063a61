/*
 * Gives each test a simulator holding a single new key, and turns the simulator's traffic log into
 * plain byte vectors to compare. SetUp fills in key_, which the overloads without an id rely on.
 * Requests and answers share one log, and the is_set flag of each entry tells them apart.
 */
#include "sim_fixture.h"

#include <cctype>
#include <stdexcept>
#include <string>

#include "common/wire_text.h"

namespace k5test {
namespace {

std::vector<Bytes> Reports(k5sim::SimClient& sim, int id, bool sets) {
    std::vector<Bytes> reports;
    for (const auto& entry : sim.Log(id)) {
        if (entry.is_set == sets) reports.push_back(entry.report);
    }
    return reports;
}

}  // namespace

Bytes FromHex(std::string_view hex) {
    std::string digits;
    for (char c : hex) {
        if (c != ' ') digits.push_back(c);
    }
    auto bytes = k5sim::wire::ParseHex(digits);
    // Spaces are dropped before parsing, so bytes may be grouped freely; text that still does not
    // parse throws instead of giving short data.
    if (!bytes) throw std::invalid_argument("not a hex text: " + std::string(hex));
    return *bytes;
}

std::string UpperHex(const Bytes& bytes) {
    if (bytes.empty()) return {};
    std::string text = k5sim::wire::Hex(bytes);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

Bytes Report(const Bytes& head, std::size_t size) {
    if (head.size() > size) throw std::invalid_argument("report head longer than the report");
    Bytes report(size, 0);
    std::copy(head.begin(), head.end(), report.begin());
    return report;
}

void SimTest::SetUp() {
    for (const auto& device : sim_.List()) sim_.Remove(device.id);
    key_ = sim_.AddKey();
}

void SimTest::TearDown() {
    for (const auto& device : sim_.List()) sim_.Remove(device.id);
}

std::vector<Bytes> SimTest::Sent(int id) const { return Reports(sim_, id, true); }
std::vector<Bytes> SimTest::Fetched(int id) const { return Reports(sim_, id, false); }

std::vector<Bytes> SimTest::SentWith(std::uint8_t command) const {
    std::vector<Bytes> requests;
    for (Bytes& report : Sent()) {
        // Sent() builds a new vector, so moving reports out of it leaves the log whole. Byte 1
        // holds the command code.
        if (report[1] == command) requests.push_back(std::move(report));
    }
    return requests;
}

}  // namespace k5test
