// The status and command-and-data layers above the single exchange.
#include <cstring>

#include "sim_fixture.h"
#include "vexlan.h"

namespace k5test {
namespace {

// Marks bytes that a call has not written. The buffers are filled with it beforehand, so a byte
// that still holds it afterwards was left alone and one that holds zero was cleared.
constexpr std::uint8_t kUntouched = 0xEE;

class FramingTest : public SimTest {};

TEST_F(FramingTest, StatusWordBecomesTheResult) {
    // The first two answer bytes are read as a signed 16-bit number, low byte first: "FEFF" is
    // 0xFFFE, so -2, and "0080" is 0x8000, so -32768.
    struct Case {
        const char* answer;
        int result;
    } cases[] = {
        {"0000", 0},
        {"FEFF", -2},
        {"0100", 1},
        {"A4FF", -92},  // indistinguishable from ErrOpen, by design of the protocol
        {"0080", -32768},
        {"FF7F", 32767},
    };
    unsigned char request[8] = {0, CmdRunFun};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        sim_.ScriptAnswer(key_.id, FromHex(c.answer));
        unsigned char ans[4];
        EXPECT_EQ(HanldetransferEx(request, 1, ans, 4, path()), c.result);
    }
}

// The status is taken only when both of its bytes have room in the caller's buffer. With room for
// one byte, FEFF does not become -2: the call gives ErrNone and hands over the raw 0xFE.
TEST_F(FramingTest, StatusNeedsTwoAnswerBytes) {
    unsigned char request[8] = {0, CmdRunFun};
    unsigned char ans[1] = {kUntouched};
    sim_.ScriptAnswer(key_.id, FromHex("FEFF"));
    EXPECT_EQ(HanldetransferEx(request, 1, ans, 1, path()), ErrNone);
    EXPECT_EQ(ans[0], 0xFE);
    // The answer is still fetched once, although its status cannot be reported.
    EXPECT_EQ(Fetched().size(), 1u);

    sim_.ScriptAnswer(key_.id, FromHex("FEFF"));
    EXPECT_EQ(HanldetransferEx(request, 1, nullptr, 4, path()), ErrNone);
    // A null path counts here as a device that cannot be opened, while GetBufCarryData answers
    // ErrArgument for it.
    EXPECT_EQ(HanldetransferEx(request, 1, ans, 4, nullptr), ErrOpen);
}

TEST_F(FramingTest, TransferFailurePassesThrough) {
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::GetFails);
    unsigned char request[8] = {0, CmdRunFun};
    unsigned char ans[4];
    EXPECT_EQ(HanldetransferEx(request, 1, ans, 4, path()), ErrReceive);
}

TEST_F(FramingTest, CarryDataRefusalsSendNothing) {
    unsigned char src[4] = {1, 2, 3, 4};
    unsigned char dst[4];
    struct Case {
        const char* name;
        const unsigned char* src;
        int srclen;
        int dstlen;
        const char* path;
    } cases[] = {
        {"null path", src, 4, 4, nullptr},
        {"negative payload length", src, -1, 4, path()},
        {"negative data length", src, 4, -1, path()},
        {"null payload", nullptr, 3, 4, path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetBufCarryData(CmdGetDyData, c.src, c.srclen, dst, c.dstlen, c.path), ErrArgument);
    }
    // The log has no entry for any of the four cases, so the arguments are checked before the key
    // is reached.
    EXPECT_TRUE(sim_.Log(key_.id).empty());
}

TEST_F(FramingTest, CarryDataRequestAndAnswerLayout) {
    unsigned char src[3] = {0xA1, 0xB2, 0xC3};
    // Two bytes longer than the data length passed below, so that a write past the fourth byte
    // would show.
    unsigned char dst[6];
    std::memset(dst, kUntouched, sizeof dst);
    sim_.ScriptAnswer(key_.id, FromHex("0000 11223344"));
    ASSERT_EQ(GetBufCarryData(CmdGetDyData, src, 3, dst, 4, path()), ErrNone);
    ASSERT_EQ(Sent().size(), 1u);
    // The request is the report id 02, the command code 9F, then the payload. The answer's two
    // status bytes are taken off, so the data starts at dst[0].
    EXPECT_EQ(Sent()[0], Report(FromHex("029F A1B2C3")));
    EXPECT_EQ(Bytes(dst, dst + 6), FromHex("11223344EEEE"));
}

TEST_F(FramingTest, NonzeroStatusLeavesDataUntouched) {
    unsigned char dst[4];
    std::memset(dst, kUntouched, sizeof dst);
    sim_.ScriptAnswer(key_.id, FromHex("0500 11223344"));
    // The bytes 0500 read low byte first give 5. A positive status is returned as it is, and the
    // data behind it is not copied.
    EXPECT_EQ(GetBufNoCarry(CmdGetDyDataSize, dst, 4, path()), 5);
    EXPECT_EQ(Bytes(dst, dst + 4), Bytes(4, kUntouched));
}

TEST_F(FramingTest, NoCarrySendsTheCommandAlone) {
    EXPECT_EQ(GetBufNoCarry(CmdCloseKey, nullptr, 0, path()), ErrNone);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0], Report(FromHex("0288")));
    // Even a command without data has its answer fetched, since that is where the status comes
    // from.
    EXPECT_EQ(Fetched().size(), 1u);
}

TEST_F(FramingTest, DataBeyondOneReportIsZero) {
    // Two status bytes and 255 data bytes, as much as one report holds after its id and code in
    // the other direction.
    Bytes answer(257);
    for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(i + 1);
    // The status must be zero, or the call would return it and copy nothing.
    answer[0] = answer[1] = 0;
    sim_.ScriptAnswer(key_.id, answer);
    Bytes dst(300, kUntouched);
    ASSERT_EQ(GetBufNoCarry(CmdGetDyData, dst.data(), 300, path()), ErrNone);
    for (std::size_t i = 0; i < 255; ++i) ASSERT_EQ(dst[i], answer[i + 2]) << i;
    // The 45 bytes past the report's data must be cleared, not left at the marker, although the
    // caller asked for 300 and the result is ErrNone.
    for (std::size_t i = 255; i < 300; ++i) ASSERT_EQ(dst[i], 0) << i;
}

TEST_F(FramingTest, PayloadBeyondOneReportIsCut) {
    Bytes payload(300);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i);
    // The key itself would refuse the cut write; only the request matters here.
    sim_.ScriptAnswer(key_.id, FromHex("0000"));
    ASSERT_EQ(GetBufCarryData(CmdSetDyData, payload.data(), 300, nullptr, 0, path()), ErrNone);
    ASSERT_EQ(Sent().size(), 1u);
    // Report gives a full-length report, so there is room to lay the payload over it from index 2.
    // Of the 300 bytes the first 255 go out and the last 45 are dropped without an error.
    Bytes expected = Report({ReportIdRequest, CmdSetDyData});
    std::copy_n(payload.begin(), 255, expected.begin() + 2);
    EXPECT_EQ(Sent()[0], expected);
}

TEST_F(FramingTest, TrashBufLen) {
    std::uint32_t len = 0;
    // The length is a fixed 252 that needs no key, so a null path is accepted. Only the missing
    // output is refused.
    EXPECT_EQ(GetTrashBufLen(nullptr, &len), ErrNone);
    EXPECT_EQ(len, 252u);
    EXPECT_EQ(GetTrashBufLen(path(), nullptr), ErrArgument);
    EXPECT_TRUE(sim_.Log(key_.id).empty());
}

}  // namespace
}  // namespace k5test
