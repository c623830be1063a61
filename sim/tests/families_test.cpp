// The identity, device-cipher and user-memory families on the model alone: requests as a
// key receives them (zero-filled reports), answers as the next get gives
// them. The key's TEA is checked against Crypto++'s.
#include <crypto++/tea.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "k5_protocol.h"
#include "model/emulated_key.h"
#include "model/families/families.h"
#include "model/tea_cipher.h"
#include "model_exchange.h"

namespace k5sim {
namespace {

std::shared_ptr<const CommandTable> AllFamilies() {
    auto table = std::make_shared<CommandTable>();
    RegisterAllFamilies(*table);
    return table;
}

class FamiliesTest : public ::testing::Test {
protected:
    EmulatedKey key_{AllFamilies(), 7, 0};
};

TEST(IdentityFamilyTest, PerKeyValuesFollowTheSeedAndTheKeyId) {
    auto values = [](std::uint64_t seed, std::uint64_t id) {
        EmulatedKey key(AllFamilies(), seed, id);
        return Concat(Concat(key.ReadRegion("key_id"), key.ReadRegion("chip_id")),
                      Concat(key.ReadRegion("key_code"), key.ReadRegion("produce_record")));
    };
    EXPECT_EQ(values(7, 0), values(7, 0));
    EXPECT_NE(values(7, 0), values(7, 1));
    EXPECT_NE(values(7, 0), values(8, 0));
    const Bytes record = EmulatedKey(AllFamilies(), 7, 0).ReadRegion("produce_record");
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 6), (Bytes{0x18, 0x06, 0x0F, 0x09, 0x1E, 0x00}));
}

TEST_F(FamiliesTest, IdentityReadsAnswerTheirRegions) {
    key_.WriteRegion("key_id", 0, Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
    const Bytes chip = key_.ReadRegion("chip_id");
    const Bytes code = key_.ReadRegion("key_code");
    struct Case {
        std::uint8_t command;
        std::size_t read;
        Bytes answer;
    } cases[] = {
        {CmdGetVersion, 2, {0x23, 0}},
        {CmdGetVersionEx, 2, {0x05, 0}},
        {CmdGetFunctionVersion, 3, {0x00, 0x07, 0}},
        {CmdGetID, 9, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0}},
        {CmdGetProduceDate, 8, key_.ReadRegion("produce_record")},
        {CmdGetChipID, 18, Concat(Concat({0x20}, chip), {0})},
        {CmdGetKeyCode, 11, Concat(Concat({0x00, 0x00}, code), {0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        EXPECT_EQ(Exchange(key_, c.command, {}, c.read), c.answer);
    }
}

TEST_F(FamiliesTest, IdentityWritesChangeTheKey) {
    EXPECT_EQ(Exchange(key_, CmdSetID, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 2), (Bytes{0x00, 0}));
    EXPECT_EQ(key_.ReadRegion("key_id"), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    key_.WriteRegion("reset_count", 0, Bytes{0xFF, 0x00, 0x00, 0x00});
    EXPECT_EQ(Exchange(key_, CmdReset, {}, 1), Bytes{0x00});
    EXPECT_EQ(key_.ReadRegion("reset_count"), (Bytes{0x00, 0x01, 0x00, 0x00}));

    struct Setting {
        std::uint8_t command;
        const char* region;
    } settings[] = {{CmdSetHidOnly, "hid_only"}, {CmdSetUReadOnly, "u_read_only"}};
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.region);
        EXPECT_EQ(Exchange(key_, s.command, {0x00}, 1), Bytes{0x00});
        EXPECT_EQ(key_.ReadRegion(s.region), Bytes{1});
        EXPECT_EQ(Exchange(key_, s.command, {0x01}, 1), Bytes{0x02});
        EXPECT_EQ(key_.ReadRegion(s.region), Bytes{1});
        EXPECT_EQ(Exchange(key_, s.command, {0xFF}, 1), Bytes{0x00});
        EXPECT_EQ(key_.ReadRegion(s.region), Bytes{0});
    }
}

TEST_F(FamiliesTest, LockedIdentityRefusesEveryStatusCommand) {
    key_.WriteRegion("identity_lock", 0, Bytes{1});
    const Bytes id_before = key_.ReadRegion("key_id");
    struct Case {
        std::uint8_t command;
        Bytes args;
        Bytes answer;
    } cases[] = {
        {CmdSetID, {1, 2, 3, 4, 5, 6, 7, 8}, {0x01, 0}},
        {CmdReset, {}, {0x01, 0}},
        {CmdSetHidOnly, {0x00}, {0x01, 0}},
        {CmdSetUReadOnly, {0x00}, {0x01, 0}},
        {CmdGetChipID, {}, {0x01, 0}},
        {CmdGetKeyCode, {}, {0x01, 0x00}},
        {CmdGetFunctionVersion, {}, {0x01, 0x07}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        EXPECT_EQ(Exchange(key_, c.command, c.args, c.answer.size()), c.answer);
    }
    EXPECT_EQ(key_.ReadRegion("key_id"), id_before);
    EXPECT_EQ(key_.ReadRegion("reset_count"), Bytes(4, 0));
    EXPECT_EQ(key_.ReadRegion("hid_only"), Bytes{0});
    EXPECT_EQ(key_.ReadRegion("u_read_only"), Bytes{0});
}

// Crypto++ reads TEA's words big-endian; the key reads them little-endian.
TeaBlock ReferenceEncipher(TeaBlock block, TeaKeyBytes key) {
    for (std::size_t i = 0; i < key.size(); i += 4) std::reverse(key.begin() + i, key.begin() + i + 4);
    for (std::size_t i = 0; i < block.size(); i += 4) std::reverse(block.begin() + i, block.begin() + i + 4);
    CryptoPP::TEA::Encryption cipher(key.data(), key.size());
    cipher.ProcessBlock(block.data());
    for (std::size_t i = 0; i < block.size(); i += 4) std::reverse(block.begin() + i, block.begin() + i + 4);
    return block;
}

// Block pieces as long as one report carries: writes of 244 bytes and reads
// of 252 in 257-byte reports; a read whose answer would not fit the report
// it came in is refused.
TEST_F(FamiliesTest, BlockPiecesAsLongAsOneReportCarries) {
    const Bytes password = {0x33, 0x33, 0x33, 0x33, 0x44, 0x44, 0x44, 0x44};
    const Bytes data(244, 0x5A);
    EXPECT_EQ(Exchange(key_, CmdWriteBlock, Concat(Concat({0, 0, 244}, password), data), 1), Bytes{0x00});
    EXPECT_EQ(Exchange(key_, CmdReadBlock, Concat({0, 0, 252}, password), 253),
              Concat(Concat({0x00}, data), Bytes(8, 0)));
    EXPECT_EQ(Exchange(key_, CmdReadBlock, Concat({0, 0, 64}, password), 1, 65), Bytes{0x00});
    EXPECT_EQ(Exchange(key_, CmdReadBlock, Concat({0, 0, 65}, password), 1, 65), Bytes{0x02});
}

// The byte commands with the bridge's password field: the 8 password bytes
// and a zero ninth byte.
TEST_F(FamiliesTest, ByteCommandsTakeEightPasswordBytesAndAZero) {
    const Bytes field = {0x33, 0x33, 0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x00};
    EXPECT_EQ(Exchange(key_, CmdWriteByte, Concat({0x60, 0x2C, 0x5A}, field), 2), (Bytes{0x00, 0x01}));
    EXPECT_EQ(Exchange(key_, CmdReadByte, Concat({0xA0, 0x2C, 0x00}, field), 2), (Bytes{0x53, 0x5A}));
    EXPECT_EQ(key_.ReadRegion("user_memory")[300], 0x5A);
}

TEST(TeaCipherTest, AgreesWithCryptoppAndDeciphersItsOwnBlocks) {
    const TeaKeyBytes key{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                          0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    const TeaBlock blocks[] = {{}, {1, 2, 3, 4, 5, 6, 7, 8}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    for (const TeaBlock& block : blocks) {
        const TeaBlock enciphered = TeaEncipherBlock(block, key);
        EXPECT_EQ(enciphered, ReferenceEncipher(block, key));
        EXPECT_EQ(TeaDecipherBlock(enciphered, key), block);
    }
}

TEST_F(FamiliesTest, KeyLoadsHalfByHalfIntoItsSlot) {
    const Bytes low{1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes high{9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(Exchange(key_, CmdSetCalKey, Concat({0}, high), 3), (Bytes{0, 0, 0}));
    EXPECT_EQ(key_.ReadRegion("cal_key_pending"), (Bytes{1, 0}));
    // While the slot waits for its other half the block comes back as sent.
    EXPECT_EQ(Exchange(key_, CmdCal, low, 10), Concat(low, {0x00, 0}));
    EXPECT_EQ(Exchange(key_, CmdSetCalKey, Concat({1}, low), 3), (Bytes{0, 0, 0}));
    EXPECT_EQ(key_.ReadRegion("cal_key"), Concat(low, high));
    EXPECT_EQ(key_.ReadRegion("cal_key_pending"), (Bytes{0, 0}));
    EXPECT_EQ(key_.ReadRegion("cal_key_new"), Bytes(16, 0));

    TeaKeyBytes key{};
    std::copy_n(Concat(low, high).begin(), key.size(), key.begin());
    const TeaBlock block{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    const TeaBlock expected = ReferenceEncipher(block, key);
    EXPECT_EQ(Exchange(key_, CmdCal, Bytes(block.begin(), block.end()), 10),
              Concat(Bytes(expected.begin(), expected.end()), {0x55, 0}));
    // The other pair works on the other slot, still all zeros.
    const TeaBlock zero_key = ReferenceEncipher(block, TeaKeyBytes{});
    EXPECT_EQ(Exchange(key_, CmdCalNew, Bytes(block.begin(), block.end()), 9),
              Concat(Bytes(zero_key.begin(), zero_key.end()), {0x55}));
}

TEST_F(FamiliesTest, KeyLoadRefusals) {
    EXPECT_EQ(Exchange(key_, CmdSetCalKeyNew, Concat({2}, Bytes(8, 0x77)), 1), Bytes{0x02});
    key_.WriteRegion("cal_key_lock", 1, Bytes{1});
    EXPECT_EQ(Exchange(key_, CmdSetCalKeyNew, Concat({0}, Bytes(8, 0x77)), 1), Bytes{0x01});
    EXPECT_EQ(key_.ReadRegion("cal_key_new"), Bytes(16, 0));
    EXPECT_EQ(key_.ReadRegion("cal_key_pending"), (Bytes{0, 0}));
    // The lock is per slot.
    EXPECT_EQ(Exchange(key_, CmdSetCalKey, Concat({1}, Bytes(8, 0x77)), 1), Bytes{0x00});
}

TEST_F(FamiliesTest, RegisterKeepsTheLastWriteCode) {
    for (std::uint8_t code : {CmdRegisterWrite, CmdRegisterWrite2, CmdRegisterWriteNew, CmdRegisterWrite2New}) {
        Bytes report(ReportSize, 0);
        report[0] = ReportIdRequest;
        report[1] = code;
        key_.SetFeature(kHost, report);
        EXPECT_EQ(key_.ReadRegion("register_write_code"), Bytes{code});
    }
}

// Keys may have shorter reports: an argument cut off by the report's end is
// refused, never read as zeros. Each request here would find something to
// act on were its missing bytes taken for zeros.
TEST_F(FamiliesTest, ArgumentsCutOffByTheReportAreRefused) {
    const Bytes item = {0x10, 0, 0, 0, 0x05, 0x00};  // address 0x10, index 5
    ASSERT_EQ(Exchange(key_, CmdSetDyData, Concat(Concat(item, {0x03, 0x00}), {'a', 'b', 'c'}), 2),
              (Bytes{0, 0}));
    // Passwords whose last byte is 0.
    const Bytes read_password = {0x55, 0x55, 0x55, 0x55, 0x66, 0x66, 0x66, 0x00};
    key_.WriteRegion("eprom_passwords", 0, read_password);
    const Bytes key_id = key_.ReadRegion("key_id");
    const Bytes passwords = key_.ReadRegion("eprom_passwords");
    const Bytes store = key_.ReadRegion("dy_data");

    const Bytes cut_password(read_password.begin(), read_password.end() - 1);
    struct Case {
        const char* name;
        std::uint8_t command;
        Bytes args;
        std::size_t size;
        Bytes answer;
    } cases[] = {
        {"key ID in 9 bytes", CmdSetID, Bytes(7, 0x11), 9, {0x02}},
        {"setting in 2 bytes", CmdSetHidOnly, {}, 2, {0x02}},
        {"key half in 10 bytes", CmdSetCalKey, Concat({1}, Bytes(7, 0x22)), 10, {0x02}},
        {"block in 9 bytes", CmdCal, Bytes(7, 0x33), 9, Concat(Bytes(8, 0), {0x00})},
        {"item size in 7 bytes", CmdGetDyDataSize, Bytes(item.begin(), item.end() - 1), 7, {0x02, 0x00}},
        {"item read in 9 bytes", CmdGetDyData, Concat(item, {0x00}), 9, {0x02, 0x00}},
        {"item write in 9 bytes", CmdSetDyData, Concat(item, {0x00}), 9, {0x02, 0x00}},
        {"item clear in 3 bytes", CmdClearDyData, {0x10}, 3, {0x02, 0x00}},
        {"storage read in 14 bytes", CmdReadEprom, Concat({0, 0, 0, 0, 1}, cut_password), 14, {0x02, 0x00}},
        {"password change in 18 bytes", CmdSetEpromPassword,
         Concat(Concat({0}, read_password), Bytes(7, 0x99)), 18, {0x02, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exchange(key_, c.command, c.args, c.answer.size(), c.size), c.answer);
    }
    EXPECT_EQ(key_.ReadRegion("key_id"), key_id);
    EXPECT_EQ(key_.ReadRegion("hid_only"), Bytes{0});
    EXPECT_EQ(key_.ReadRegion("cal_key"), Bytes(16, 0));
    EXPECT_EQ(key_.ReadRegion("cal_key_pending"), (Bytes{0, 0}));
    EXPECT_EQ(key_.ReadRegion("dy_data"), store);
    EXPECT_EQ(key_.ReadRegion("eprom_passwords"), passwords);

    // A register write cut off changes nothing; the next get reads the register.
    key_.WriteRegion("data_register", 0, Bytes{1, 2, 3, 4});
    EXPECT_EQ(Exchange(key_, CmdRegisterWrite2, {0xAA, 0xBB, 0xCC}, 4, 5), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(key_.ReadRegion("register_write_code"), Bytes{0});
}

}  // namespace
}  // namespace k5sim
