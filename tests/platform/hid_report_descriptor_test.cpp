// The feature report length read from hand-made report descriptors; the
// emulated key's own descriptor is read through its node in the bridge's
// device tests.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "hid_report_descriptor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using k5::platform::FeatureReportByteLength;

// Items used below, each with its data bytes.
const Bytes kVendorCollection = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
const Bytes kEnd = {0xC0};
// The low two bits of an item's first byte give its data size: 0x75, 0x76 and 0x77 are the same
// item with one, two and four data bytes.
Bytes ReportSize(std::uint8_t bits) { return {0x75, bits}; }
Bytes ReportCount8(std::uint8_t n) { return {0x95, n}; }
// Data goes low byte first: 256 becomes 96 00 01.
Bytes ReportCount16(std::uint16_t n) { return {0x96, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)}; }
Bytes ReportId(std::uint8_t id) { return {0x85, id}; }
// A feature item adds size x count bits to the feature report of the current id. Size, count and
// id stay in force afterwards, so two such items in a row count twice.
const Bytes kFeature = {0xB1, 0x02};
const Bytes kInput = {0x81, 0x02};
const Bytes kOutput = {0x91, 0x02};
// Push saves the global state, which includes size, count and id, and pop brings it back.
const Bytes kPush = {0xA4};
const Bytes kPop = {0xB4};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The result is the largest total of any one id, rounded up to bytes, plus 1 for the id byte.
// Three fields of 1 bit and one of 4 make 7 bits, so 1 byte and a length of 2. With no feature
// item it is 0; a descriptor that cannot be parsed gives nullopt.
TEST(FeatureReportByteLength, CountsTheLongestFeatureReportWithItsIdByte) {
    // In the push row the size goes from 8 to 16 and back to 8, so 10 fields give 11; a pop
    // without effect would give 21. A long item is FE, a data length, a tag and then that many
    // bytes.
    const struct {
        const char* name;
        Bytes descriptor;
        std::optional<int> length;
    } cases[] = {
        {"a key: ids 1 and 2 of 256 bytes",
         Join({kVendorCollection, ReportSize(8), ReportCount16(256), ReportId(1), kFeature, ReportId(2), kFeature,
               kEnd}),
         257},
        {"no report ids: the id byte still counts",
         Join({kVendorCollection, ReportSize(8), ReportCount8(8), kFeature, kEnd}), 9},
        {"the longer of two ids", Join({ReportSize(8), ReportId(1), ReportCount8(4), kFeature, ReportId(2),
                                        ReportCount8(40), kFeature}),
         41},
        {"items of one id add up", Join({ReportSize(8), ReportId(3), ReportCount8(4), kFeature, kFeature}), 9},
        {"bits round up to whole bytes", Join({ReportSize(1), ReportCount8(3), kFeature, ReportSize(4),
                                               ReportCount8(1), kFeature}),
         2},
        {"input and output reports do not count",
         Join({ReportSize(8), ReportCount8(64), kInput, kOutput, ReportCount8(2), kFeature}), 3},
        {"pop restores the pushed size", Join({ReportSize(8), kPush, ReportSize(16), kPop, ReportCount8(10), kFeature}),
         11},
        {"a long item is stepped over", Join({{0xFE, 2, 0x10, 0xAA, 0xBB}, ReportSize(8), ReportCount8(5), kFeature}),
         6},
        {"four data bytes", Join({ReportSize(8), {0x97, 0x10, 0x00, 0x00, 0x00}, kFeature}), 17},
        {"no feature report", Join({ReportSize(8), ReportCount8(3), kInput}), 0},
        {"empty", {}, 0},
        {"cut off inside an item", {0x75, 0x08, 0x96, 0x00}, std::nullopt},
        {"cut off inside a long item", {0xFE, 4, 0x10, 0xAA}, std::nullopt},
        {"pop without push", Join({kPop, ReportSize(8), ReportCount8(1), kFeature}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeatureReportByteLength(c.descriptor), c.length);
    }
}

// Descriptors come from devices: a malformed one ends in a result, never a
// crash, a hang or a length that wrapped round to a plausible one.
TEST(FeatureReportByteLength, MalformedDescriptorsGiveNoPlausibleLength) {
    const Bytes kHugeSize = {0x77, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes kHugeCount = {0x97, 0xFF, 0xFF, 0xFF, 0xFF};
    // The last data byte is the highest, so this is 2^31, and one feature item with this size and
    // count has 2^62 bits.
    const Bytes k2To31Size = {0x77, 0x00, 0x00, 0x00, 0x80};
    const Bytes k2To31Count = {0x97, 0x00, 0x00, 0x00, 0x80};
    // The largest 32-bit int: a length too big for the result is held at this value instead of
    // wrapping.
    constexpr int kLongest = 0x7FFFFFFF;
    // An FF byte announces four data bytes, so 4096 of them are 819 items of five bytes and one
    // byte over, whose data is cut off. A feature item without size or count adds no bits but
    // still makes a report, so its length is 1 and not 0.
    const struct {
        const char* name;
        Bytes descriptor;
        std::optional<int> length;
    } cases[] = {
        // Four items of 2^62 bits are 2^64 bits: modulo 2^64 the key's own
        // 256-byte report would be all that is left.
        {"feature bits past 64 bits", Join({ReportId(1), k2To31Size, k2To31Count, kFeature, kFeature, kFeature,
                                            kFeature, ReportSize(8), ReportCount16(256), kFeature}),
         kLongest},
        {"the largest size and count", Join({kHugeSize, kHugeCount, kFeature}), kLongest},
        {"a lone long-item prefix", {0xFE}, std::nullopt},
        {"a long item without its tag", {0xFE, 0x00}, std::nullopt},
        {"a long item of no data", Join({{0xFE, 0x00, 0x10}, ReportSize(8), ReportCount8(2), kFeature}), 3},
        {"a long item longer than what is left", {0xFE, 0xFF, 0x10, 0x00}, std::nullopt},
        {"a four-byte item cut off", {0x97, 0x01, 0x02, 0x03}, std::nullopt},
        {"pushes never popped", Bytes(4096, 0xA4), 0},
        {"one pop too many", Join({kPush, kPop, kPop}), std::nullopt},
        {"all ones: reserved items, the last cut off", Bytes(4096, 0xFF), std::nullopt},
        {"all zeros: empty main items", Bytes(4096, 0x00), 0},
        {"a feature item before any size or count", kFeature, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeatureReportByteLength(c.descriptor), c.length);
    }
}

}  // namespace
