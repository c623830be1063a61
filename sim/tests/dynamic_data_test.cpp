// The dynamic-data family with hand-built requests: appending writes, reads
// from an offset, absent items, clearing by the low 16 address bits, a full
// store, and the store's layout in its region.
#include <gtest/gtest.h>

#include "family_host.h"
#include "model/families/families.h"

namespace k5sim {
namespace {

const Bytes kDone = HexBytes("0000");
const Bytes kNoSuchItem = HexBytes("0100");
const Bytes kCannotServe = HexBytes("0200");
const Bytes kStoreFull = HexBytes("0300");

constexpr std::size_t kStoreSize = 131072;

Bytes SizeRequest(std::uint32_t address, std::uint16_t index) {
    return Join({HexBytes("9E"), Le32(address), Le16(index)});
}
Bytes ReadRequest(std::uint32_t address, std::uint16_t index, std::uint16_t offset) {
    return Join({HexBytes("9F"), Le32(address), Le16(index), Le16(offset)});
}
Bytes WriteRequest(std::uint32_t address, std::uint16_t index, const Bytes& data) {
    return Join({HexBytes("A0"), Le32(address), Le16(index), Le16(static_cast<std::uint16_t>(data.size())), data});
}
Bytes ClearRequest(std::uint16_t low) { return Join({HexBytes("A1"), Le16(low)}); }

class DynamicDataFamilyTest : public ::testing::Test {
protected:
    FamilyHost key_{RegisterDynamicDataCommands};

    Bytes Size(std::uint32_t address, std::uint16_t index) { return key_.Send(SizeRequest(address, index)); }
    // Writes `value` in pieces of at most `piece` bytes, as the libraries do.
    void WriteInPieces(std::uint32_t address, std::uint16_t index, const Bytes& value, std::size_t piece) {
        for (std::size_t at = 0; at < value.size(); at += piece) {
            const auto end = value.begin() + static_cast<std::ptrdiff_t>(std::min(value.size(), at + piece));
            const Bytes part(value.begin() + static_cast<std::ptrdiff_t>(at), end);
            ASSERT_EQ(key_.Send(WriteRequest(address, index, part)), kDone);
        }
    }
};

TEST_F(DynamicDataFamilyTest, WritesAppendAndReadsGiveTheRestFromTheirOffset) {
    const Bytes value = Pattern(300);
    WriteInPieces(0x12345678, 0xFFFF, value, 128);
    EXPECT_EQ(Size(0x12345678, 0xFFFF), HexBytes("0000 2C01"));

    const struct {
        std::uint16_t offset;
        Bytes answer;
    } reads[] = {
        {0, Join({kDone, Bytes(value.begin(), value.begin() + 255)})},  // as much as an answer holds
        {128, Join({kDone, Bytes(value.begin() + 128, value.end())})},
        {299, Join({kDone, Bytes{value.back()}})},
        {300, kDone},
        {301, kCannotServe},
    };
    for (const auto& r : reads) {
        EXPECT_EQ(key_.Send(ReadRequest(0x12345678, 0xFFFF, r.offset)), r.answer) << "offset " << r.offset;
    }
}

TEST_F(DynamicDataFamilyTest, EachAddressAndIndexIsAnItemOfItsOwn) {
    EXPECT_EQ(key_.Send(WriteRequest(7, 0xFFFF, HexBytes("0000"))), kDone);
    EXPECT_EQ(key_.Send(WriteRequest(7, 0, HexBytes("616200"))), kDone);
    EXPECT_EQ(key_.Send(WriteRequest(7, 1, {})), kDone);  // an empty item
    EXPECT_EQ(key_.Send(WriteRequest(0x10007, 0, HexBytes("ff"))), kDone);
    EXPECT_EQ(Size(7, 0xFFFF), HexBytes("0000 0200"));
    EXPECT_EQ(Size(7, 0), HexBytes("0000 0300"));
    EXPECT_EQ(Size(7, 1), HexBytes("0000 0000"));
    EXPECT_EQ(key_.Send(ReadRequest(7, 1, 0)), kDone);
    EXPECT_EQ(key_.Send(ReadRequest(0x10007, 0, 0)), HexBytes("0000 ff"));

    for (const Bytes& absent : {SizeRequest(7, 2), ReadRequest(7, 2, 0), SizeRequest(8, 0xFFFF)}) {
        EXPECT_EQ(key_.Send(absent), kNoSuchItem);
    }
}

TEST_F(DynamicDataFamilyTest, ClearRemovesEveryItemWithTheLow16AddressBits) {
    for (std::uint32_t address : {0x00010005u, 0xABCD0005u, 0x00010006u}) {
        for (std::uint16_t index : {0, 1, 0xFFFF}) {
            ASSERT_EQ(key_.Send(WriteRequest(address, index, {1, 2})), kDone);
        }
    }
    EXPECT_EQ(key_.Send(ClearRequest(0x0005)), kDone);
    for (std::uint16_t index : {0, 1, 0xFFFF}) {
        EXPECT_EQ(Size(0x00010005, index), kNoSuchItem);
        EXPECT_EQ(Size(0xABCD0005, index), kNoSuchItem);
        EXPECT_EQ(Size(0x00010006, index), HexBytes("0000 0200"));
    }
    EXPECT_EQ(key_.Send(ClearRequest(0x0005)), kDone);  // nothing left to clear
    // A cleared item starts afresh.
    EXPECT_EQ(key_.Send(WriteRequest(0x00010005, 0, {9})), kDone);
    EXPECT_EQ(key_.Send(ReadRequest(0x00010005, 0, 0)), HexBytes("0000 09"));
}

TEST_F(DynamicDataFamilyTest, RefusedWritesStoreNothing) {
    WriteInPieces(1, 0, Pattern(65535 - 10), 247);
    const Bytes before = key_.Region("dy_data");

    Bytes uncarried = WriteRequest(2, 0, Pattern(246));
    uncarried[7] = 248;  // announces 248 bytes; the report holds 247 after the header
    const struct {
        const char* name;
        Bytes request;
        Bytes answer;
    } cases[] = {
        {"count the report cannot carry", uncarried, kCannotServe},
        {"item past 65535 bytes", WriteRequest(1, 0, Pattern(11)), kCannotServe},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_.Send(c.request), c.answer) << c.name;
    }
    EXPECT_EQ(key_.Region("dy_data"), before);
    EXPECT_EQ(key_.Send(WriteRequest(1, 0, Pattern(10))), kDone);  // exactly 65535
    EXPECT_EQ(Size(1, 0), HexBytes("0000 FFFF"));
}

TEST_F(DynamicDataFamilyTest, AFullStoreRefusesWhatDoesNotFit) {
    // The records take (8 + 65535) + (8 + 65507) of the 131068 bytes after
    // the used count: 10 bytes stay free, room for one new record of 2 bytes.
    WriteInPieces(1, 0, Pattern(65535), 247);
    WriteInPieces(2, 0, Pattern(65507), 247);
    EXPECT_EQ(key_.Send(WriteRequest(3, 0, Pattern(3))), kStoreFull);
    EXPECT_EQ(Size(3, 0), kNoSuchItem);
    EXPECT_EQ(key_.Send(WriteRequest(3, 0, Pattern(2))), kDone);
    EXPECT_EQ(key_.Send(WriteRequest(2, 0, Pattern(1))), kStoreFull);
    EXPECT_EQ(Size(2, 0), HexBytes("0000 E3FF"));
    EXPECT_EQ(key_.Send(ClearRequest(1)), kDone);
    EXPECT_EQ(key_.Send(WriteRequest(2, 0, Pattern(1))), kDone);
}

TEST_F(DynamicDataFamilyTest, TheRegionHoldsTheRecordsInTheOrderMade) {
    ASSERT_EQ(key_.Send(WriteRequest(0x12345678, 0xFFFF, HexBytes("6162"))), kDone);
    ASSERT_EQ(key_.Send(WriteRequest(0x00000009, 0x0002, {})), kDone);
    ASSERT_EQ(key_.Send(WriteRequest(0x12345678, 0xFFFF, HexBytes("63"))), kDone);
    const Bytes& region = key_.Region("dy_data");
    ASSERT_EQ(region.size(), kStoreSize);
    const Bytes expected = HexBytes("13000000 78563412 FFFF 0300 616263 09000000 0200 0000");
    EXPECT_EQ(Bytes(region.begin(), region.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    EXPECT_TRUE(std::all_of(region.begin() + static_cast<std::ptrdiff_t>(expected.size()), region.end(),
                            [](std::uint8_t b) { return b == 0; }));

    // Records written into the region are items; a record cut short by the
    // used count is not.
    Bytes& written = key_.Region("dy_data");
    std::fill(written.begin(), written.end(), 0);
    const Bytes records = HexBytes("11000000 05000000 0000 0100 AA 06000000 0000 0500 BBBB");
    std::copy(records.begin(), records.end(), written.begin());
    EXPECT_EQ(key_.Send(ReadRequest(5, 0, 0)), HexBytes("0000 AA"));
    EXPECT_EQ(Size(6, 0), kNoSuchItem);
}

}  // namespace
}  // namespace k5sim
