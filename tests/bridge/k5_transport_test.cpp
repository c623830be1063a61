// The bridge's device class over HID: discovery, opening by path, the
// exchange with the key's own report length and its layers, through real
// hidraw nodes served by k5sim.
#include <cstring>
#include <string>
#include <vector>

#include "device_file.h"
#include "hid_devices.h"
#include "k5.h"
#include "operation_fixture.h"

namespace k5test {
namespace {

using Fault = k5sim::SimClient::Fault;

constexpr char kUntouched = 'x';

class K5TransportTest : public SimTest {
protected:
    // Removes the fixture's key, so a test plugs exactly what it needs.
    void Unplug() { sim_.Remove(key_.id); }

    std::string Found(int index, int* result) {
        char path[K5::kPathBufferSize];
        std::memset(path, kUntouched, sizeof path);
        *result = GlobalK5.FindPort(index, path);
        return std::string(path, strnlen(path, sizeof path));
    }

    const K5& k5_ = GlobalK5;
};

TEST_F(K5TransportTest, GlobalObjectFoundTheHidLayer) {
    EXPECT_EQ(k5_.LibrariesLoaded, 1);
    EXPECT_TRUE(k5_.SetupApiModule);
    EXPECT_TRUE(k5_.HidModule);
}

TEST_F(K5TransportTest, FindPortCountsKeysInInterfaceOrder) {
    sim_.AddOther();
    const auto second = sim_.AddKey(K5VendorId, K5BridgeProductId);
    int result = 1;
    EXPECT_EQ(Found(0, &result), key_.path);
    EXPECT_EQ(result, ErrNone);
    EXPECT_EQ(Found(1, &result), second.path);
    EXPECT_EQ(result, ErrNone);
    for (int index : {2, -1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Found(index, &result), "");
        EXPECT_EQ(result, ErrOpen);
    }
}

TEST_F(K5TransportTest, KeysAreKnownByVendorAndProduct) {
    const struct {
        std::uint16_t vid, pid;
        bool key;
    } identities[] = {
        {0x3689, 0x8762, true},  {0x3689, 0x2020, true},  {0x2020, 0x2020, true},
        {0x2020, 0x8762, false}, {0x3689, 0x8763, false}, {0x046d, 0x2020, false},
    };
    Unplug();
    for (const auto& identity : identities) {
        SCOPED_TRACE(testing::Message() << std::hex << identity.vid << ":" << identity.pid);
        const auto device = sim_.AddKey(identity.vid, identity.pid);
        int result = 1;
        EXPECT_EQ(Found(0, &result), identity.key ? device.path : "");
        EXPECT_EQ(result, identity.key ? ErrNone : ErrOpen);
        sim_.Remove(device.id);
    }
}

TEST_F(K5TransportTest, EmptyPathIsTheFirstKey) {
    Unplug();
    unsigned char data[2] = {};
    EXPECT_EQ(k5_.GetBufNoCarry(CmdGetID, data, 2, ""), ErrOpen);
    sim_.AddOther();
    const auto key = sim_.AddKey();
    sim_.AddKey();
    sim_.ScriptAnswer(key.id, {0, 0, 0x5A});
    EXPECT_EQ(k5_.GetBufNoCarry(CmdGetID, data, 2, ""), ErrNone);
    EXPECT_EQ(data[0], 0x5A);
    EXPECT_EQ(Sent(key.id), std::vector<Bytes>{Report({ReportIdRequest, CmdGetID})});
}

TEST_F(K5TransportTest, PathsThatCannotBeOpenedGiveErrOpen) {
    unsigned char data[2] = {};
    for (const char* path : {"/dev/hidraw-none", "/dev/null/x", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(path ? path : "null");
        EXPECT_EQ(k5_.GetBufNoCarry(CmdGetID, data, 2, path), ErrOpen);
        int len = 0;
        EXPECT_EQ(k5_.GetTrashBufLen(path, &len), ErrOpen);
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_F(K5TransportTest, CarryDataFrameOnTheWire) {
    // The status word 0x1234 is passed on, and its data still fill dst.
    sim_.ScriptAnswer(key_.id, {0x34, 0x12, 0xAA, 0xBB, 0xCC});
    const unsigned char payload[3] = {1, 2, 3};
    unsigned char data[4] = {9, 9, 9, 9};
    EXPECT_EQ(k5_.GetBufCarryData(0x12A, payload, 3, data, 4, path()), 0x1234);
    EXPECT_EQ(Bytes(data, data + 4), (Bytes{0xAA, 0xBB, 0xCC, 0}));
    EXPECT_EQ(Sent(), std::vector<Bytes>{Report({ReportIdRequest, 0x2A, 1, 2, 3})});
    ASSERT_EQ(Fetched().size(), 1u);

    sim_.ScriptAnswer(key_.id, {0xFE, 0xFF});
    EXPECT_EQ(k5_.GetBufNoCarry(CmdCloseKey, nullptr, 0, path()), -2);
}

TEST_F(K5TransportTest, CarryDataLengthsPastItsBuffersAreCut) {
    Bytes answer(ReportSize);
    for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(i);
    answer[0] = answer[1] = 0;
    sim_.ScriptAnswer(key_.id, answer);
    const Bytes payload(300, 0x77);
    Bytes data(300, 0xEE);
    ASSERT_EQ(k5_.GetBufCarryData(CmdWriteEprom, payload.data(), 300, data.data(), 300, path()), ErrNone);

    Bytes sent_head = {ReportIdRequest, CmdWriteEprom};
    sent_head.insert(sent_head.end(), 254, 0x77);
    EXPECT_EQ(Sent(), std::vector<Bytes>{Report(sent_head)});
    Bytes expected(answer.begin() + 2, answer.begin() + 256);
    expected.resize(300, 0);
    EXPECT_EQ(data, expected);
}

// The repeated get is bounded: three time-outs and then the answer succeed,
// so the bridge asked four times; four time-outs fail, so it asked no fifth.
TEST_F(K5TransportTest, TransportFailuresAndTimeOuts) {
    const struct {
        const char* name;
        std::vector<Fault> faults;
        int result;
        bool logged;  // the request crossed to the key
    } cases[] = {
        {"send fails", {Fault::SendFails}, ErrSend, false},
        {"send is short", {Fault::SendShort}, ErrSend, true},
        {"get fails", {Fault::GetFails}, ErrReceive, true},
        {"a timed-out send counts as sent", {Fault::SendTimesOut}, ErrNone, true},
        {"timed-out gets are repeated", {Fault::GetTimesOut, Fault::GetTimesOut, Fault::GetTimesOut}, ErrNone, true},
        {"but not without end",
         {Fault::GetTimesOut, Fault::GetTimesOut, Fault::GetTimesOut, Fault::GetTimesOut}, ErrReceive, true},
    };
    Unplug();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = sim_.AddKey();
        sim_.ScriptAnswer(key.id, {0, 0, 0x5A});
        for (Fault fault : c.faults) sim_.InjectFault(key.id, fault);
        unsigned char data[1] = {0};
        const int before = OpenDescriptors();
        EXPECT_EQ(k5_.GetBufNoCarry(CmdGetID, data, 1, key.path.c_str()), c.result);
        EXPECT_EQ(OpenDescriptors(), before) << "the key was left open";
        EXPECT_EQ(Sent(key.id).size(), c.logged ? 1u : 0u);
        EXPECT_EQ(data[0], c.result == ErrNone ? 0x5A : 0);
        sim_.Remove(key.id);
    }
}

// Unlike vexlan, the bridge judges a get by its success alone: a get of no
// bytes leaves the report as it was made, its id 1 where the status lies.
TEST_F(K5TransportTest, GetOfNoBytesCounts) {
    sim_.InjectFault(key_.id, Fault::GetEmpty);
    unsigned char data[2] = {7, 7};
    EXPECT_EQ(k5_.GetBufNoCarry(CmdGetID, data, 2, path()), ReportIdAnswer);
    EXPECT_EQ(Bytes(data, data + 2), (Bytes{0, 0}));
}

TEST_F(K5TransportTest, PieceLengthIsTheKeysReportLengthLessFive) {
    int len = 0;
    EXPECT_EQ(k5_.GetTrashBufLen(path(), &len), ErrNone);
    EXPECT_EQ(len, 252);
    // A HID device without feature reports has no piece length.
    const auto mouse = sim_.AddOther();
    len = 7;
    EXPECT_EQ(k5_.GetTrashBufLen(mouse.path.c_str(), &len), ErrSend);
    EXPECT_EQ(len, 7);
    unsigned char data[1] = {};
    EXPECT_EQ(k5_.GetBufNoCarry(CmdGetID, data, 1, mouse.path.c_str()), ErrSend);
    EXPECT_TRUE(Sent().empty());
}

// The report length is the key's own, read from its descriptor, not a
// constant; one past the report buffers is refused.
TEST_F(K5TransportTest, ReportsAreOfTheKeysOwnLength) {
    Unplug();
    const auto small = sim_.AddKey(K5VendorId, K5ProductId, "", 65);
    int len = 0;
    EXPECT_EQ(k5_.GetTrashBufLen(small.path.c_str(), &len), ErrNone);
    EXPECT_EQ(len, 60);
    sim_.ScriptAnswer(small.id, {0, 0, 0x5A});
    unsigned char data[1] = {};
    const unsigned char payload[2] = {7, 8};
    EXPECT_EQ(k5_.GetBufCarryData(CmdWriteEprom, payload, 2, data, 1, small.path.c_str()), ErrNone);
    EXPECT_EQ(data[0], 0x5A);
    EXPECT_EQ(Sent(small.id), std::vector<Bytes>{Report({ReportIdRequest, CmdWriteEprom, 7, 8}, 65)});
    ASSERT_EQ(Fetched(small.id).size(), 1u);
    EXPECT_EQ(Fetched(small.id)[0].size(), 65u);

    // Asked for more than its report holds, the data past the report are
    // zeros, and a request past the report is cut to it.
    Bytes full(65, 0x11);
    full[0] = full[1] = 0;
    sim_.ScriptAnswer(small.id, full);
    const Bytes long_payload(100, 0x22);
    Bytes long_data(100, 0xEE);
    EXPECT_EQ(k5_.GetBufCarryData(CmdWriteEprom, long_payload.data(), 100, long_data.data(), 100, small.path.c_str()),
              ErrNone);
    Bytes expected_data(63, 0x11);
    expected_data.resize(100, 0);
    EXPECT_EQ(long_data, expected_data);
    Bytes expected_request = {ReportIdRequest, CmdWriteEprom};
    expected_request.resize(65, 0x22);
    EXPECT_EQ(Sent(small.id).back(), expected_request);

    const auto large = sim_.AddKey(K5VendorId, K5ProductId, "", 513);
    EXPECT_EQ(k5_.GetTrashBufLen(large.path.c_str(), &len), ErrSend);
    EXPECT_EQ(k5_.GetBufCarryData(CmdWriteEprom, payload, 2, data, 1, large.path.c_str()), ErrSend);
    EXPECT_TRUE(Sent(large.id).empty());
}

TEST_F(K5TransportTest, EmulatedKeysDescriptorGivesItsReportLength) {
    const auto key = k5::platform::DeviceFile::OpenReadWrite(path());
    ASSERT_TRUE(key.valid());
    EXPECT_EQ(k5::platform::ReadFeatureReportByteLength(key), 257);
}

TEST(K5Paths, DrivePathsHaveAColonSixth) {
    const struct {
        const char* path;
        bool drive;
    } cases[] = {
        {"\\\\.\\E:", true}, {"\\\\.\\E:\\x", true}, {"abcde:", true}, {"\\\\.\\E", false},
        {"abcd:", false},    {"/dev/hidraw0", false}, {"", false},      {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "null");
        EXPECT_EQ(K5::IsUDiskPath(c.path), c.drive);
    }
}

}  // namespace
}  // namespace k5test
