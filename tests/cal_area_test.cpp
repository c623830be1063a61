// The calculation area: one guarded block write of at most 8 bytes, and the
// 8-byte value SetCal places at 2024.
#include "memory_fixture.h"
#include "vexlan.h"

namespace k5test {
namespace {

class CalAreaTest : public MemoryTest {
protected:
    Bytes Area() const { return Region("cal_area"); }
};

TEST_F(CalAreaTest, SetCalWritesTheValueAt2024) {
    ASSERT_EQ(SetCal(kWritePassword.high, kWritePassword.low, "0011AAFF", "12345678", path()), ErrNone);
    ASSERT_EQ(Sent().size(), 1u);
    // After the 0206 come the address form of 2024, the count 08, the eight password bytes and
    // then both texts as four bytes each.
    EXPECT_EQ(Sent()[0], Report(FromHex("0206 0EE8 08 A1A2A3A4A5A6A7A8 0011AAFF12345678")));
    EXPECT_EQ(Slice(Area(), 2024, 8), FromHex("0011AAFF12345678"));
}

TEST_F(CalAreaTest, WritesUseTheBlockAddressForm) {
    // The mode byte is the address's high part doubled, followed by its low byte: 1000 is 0x3E8,
    // so 3 becomes 06 and E8 follows; 2047 is 0x7FF and gives 0E FF. A length of 0 is no refusal:
    // its report still goes out, with the password but no data.
    struct Case {
        int address;
        int length;
        const char* head;  // mode byte, low byte, count
    } cases[] = {
        {0, 1, "0000 01"},
        {1000, 8, "06E8 08"},
        {2040, 8, "0EF8 08"},
        {2047, 1, "0EFF 01"},
        {5, 0, "0005 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes at " << c.address);
        // Without this the reports of earlier cases would still count, and the check for exactly
        // one would fail from the second case on.
        sim_.ClearLog(key_.id);
        const auto length = static_cast<std::size_t>(c.length);
        const Bytes source = Pattern(8, static_cast<std::uint8_t>(c.address));
        const Bytes data = Slice(source, 0, length);
        ASSERT_EQ(Q_SetCal(source.data(), static_cast<int16_t>(c.address), static_cast<int16_t>(c.length),
                           kWritePassword.bytes.data(), path()),
                  ErrNone);
        ASSERT_EQ(Sent().size(), 1u);
        EXPECT_EQ(Sent()[0], Report(Concat(FromHex(std::string("0206") + c.head + "A1A2A3A4A5A6A7A8"), data)));
        EXPECT_EQ(Slice(Area(), static_cast<std::size_t>(c.address), length), data);
    }
}

TEST_F(CalAreaTest, RefusalsInOrderSendNothing) {
    const Bytes data = Pattern(9);
    const unsigned char* in = data.data();
    const unsigned char* pw = kWritePassword.bytes.data();
    // The calls in the list run in order before the helper is entered. The rows with two faults
    // fix the order of the checks: null pointers first, then the length, then the address. Eight
    // bytes at 2041 would end at 2048, one past the last address, 2047.
    ExpectRefusedBeforeSending({
        {"null path before the length", ErrArgument, Q_SetCal(in, 0, 9, pw, nullptr)},
        {"null in", ErrArgument, Q_SetCal(nullptr, 0, 9, pw, path())},
        {"null password", ErrArgument, Q_SetCal(in, 0, 9, nullptr, path())},
        {"9 bytes before the address", ErrLengthRange, Q_SetCal(in, 5000, 9, pw, path())},
        {"negative length", ErrLengthRange, Q_SetCal(in, 0, -1, pw, path())},
        {"8 bytes at 2041", ErrAddressRange, Q_SetCal(in, 2041, 8, pw, path())},
        {"address -1", ErrAddressRange, Q_SetCal(in, -1, 1, pw, path())},
        {"SetCal null path", ErrArgument, SetCal(kWritePassword.high, kWritePassword.low, "1", "2", nullptr)},
    });
}

TEST_F(CalAreaTest, TransferFailurePassesThrough) {
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::SendFails);
    EXPECT_EQ(SetCal(kWritePassword.high, kWritePassword.low, "1", "2", path()), ErrSend);
    // This call has to get past sending to meet the empty answer, so the first fault must no
    // longer act here.
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::GetEmpty);
    EXPECT_EQ(SetCal(kWritePassword.high, kWritePassword.low, "1", "2", path()), ErrReceive);
}

TEST_F(CalAreaTest, KeyRefusesAnythingButTheWritePassword) {
    const Bytes before = Area();
    EXPECT_EQ(SetCal(kReadPassword.high, kReadPassword.low, "1", "2", path()), ErrWriteRefused);
    EXPECT_EQ(SetCal(kWrongPassword.high, kWrongPassword.low, "1", "2", path()), ErrWriteRefused);
    EXPECT_EQ(Area(), before);
    // Unlike the argument refusals, both attempts were sent: the refusal is the key's own answer,
    // and the read password counts for no more than a wrong one.
    EXPECT_EQ(Sent().size(), 2u);
}

}  // namespace
}  // namespace k5test
