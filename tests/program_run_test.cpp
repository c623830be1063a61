// Running a downloaded program, its variables and its API parameters,
// through the shipped library against the emulated key.
#include <cstring>
#include <string>

#include "program_fixture.h"
#include "vexlan.h"

namespace k5test {
namespace {

// The key itself answers with these two codes, and the library hands them back unchanged. They
// differ from the Err values, which the library produces on its own.
constexpr int kNoSuchFunction = 5;
constexpr int kNothingToContinue = 6;

class RunTest : public ProgramTest {
protected:
    // The key's run flag: 1 once a function has been run, back to 0 after a continue. A name the
    // key refuses leaves it at 0.
    std::uint8_t RunState() const { return Region("run_state").at(0); }

    // Stores the NUL-separated list on the key at offset 0. A failed assertion here only leaves
    // this helper, not the calling test. The log is cleared last so that Sent() starts with the
    // caller's own requests.
    void DownloadNames(const std::string& names) {
        ASSERT_EQ(DownLoadData(0, reinterpret_cast<const unsigned char*>(names.data()),
                               static_cast<uint32_t>(names.size()), path()),
                  ErrNone);
        sim_.ClearLog(key_.id);
    }

    // (address field, count byte) of every variable request sent.
    std::vector<Piece> VariablePieces() const {
        std::vector<Piece> pieces;
        // Bytes 2 and 3 hold the address, low byte first, so 34 12 reads as 0x1234, and byte 4
        // holds the count. Reports are not filtered by command, so the log must hold variable
        // requests alone when this is called.
        for (const Bytes& r : Sent()) pieces.push_back({r[2] | r[3] << 8, r[4]});
        return pieces;
    }
};

TEST_F(RunTest, RunsANameOfTheDownloadedListAndContinuesIt) {
    // The length has to be given because the names contain NULs: three names of four letters plus
    // a NUL each make 15 bytes. Without it the string would end after "init".
    DownloadNames(std::string("init\0main\0step\0", 15));
    EXPECT_EQ(RunFuntion("main", path()), ErrNone);
    EXPECT_EQ(Sent().back(), Report(Concat({ReportIdRequest, CmdRunFun}, {'m', 'a', 'i', 'n', 0})));
    EXPECT_EQ(RunState(), 1);
    EXPECT_EQ(ContinuRun(path()), ErrNone);
    EXPECT_EQ(Sent().back(), Report({ReportIdRequest, CmdContinueRun}));
    EXPECT_EQ(RunState(), 0);
    // The first continue set the run state back to 0, so a second one has nothing left to resume
    // and the key says so.
    EXPECT_EQ(ContinuRun(path()), kNothingToContinue) << "continue only after a run";

    // The name is passed as four bytes without a terminator. The zeros that pad the report end it
    // for the key.
    const unsigned char step[] = {'s', 't', 'e', 'p'};
    EXPECT_EQ(NT_RunFun(step, 4, path()), ErrNone) << "raw bytes, no NUL";
    EXPECT_EQ(ContinuRun(path()), ErrNone);

    // A name has to match a whole entry: a prefix of "main", an extension of it and the empty name
    // are refused just like an unknown one.
    for (const char* other : {"mai", "main2", "", "nope"}) {
        EXPECT_EQ(RunFuntion(other, path()), kNoSuchFunction) << other;
    }
    EXPECT_EQ(RunState(), 0);
}

TEST_F(RunTest, NameRequestsAndTheirLimits) {
    // 24 characters is the longest name the text form accepts. It reaches the key, which knows no
    // such function, while 25 characters are turned down below without a request.
    const std::string longest(24, 'n');
    EXPECT_EQ(RunFuntion(longest.c_str(), path()), kNoSuchFunction);
    EXPECT_EQ(Sent().back(), Report(Concat(Concat({ReportIdRequest, CmdRunFun}, Bytes(24, 'n')), {0})));
    // An empty name is not an argument error: the request goes out with nothing but zeros after
    // the command byte, and the refusal comes from the key.
    EXPECT_EQ(RunFuntion("", path()), kNoSuchFunction);
    EXPECT_EQ(Sent().back(), Report({ReportIdRequest, CmdRunFun}));

    // 255 bytes after the two header bytes fill the 257-byte report to its end. No padding zero
    // remains to terminate the name, which is why the key answers 2 instead of searching its list.
    const Bytes raw = Concat(Bytes(254, 'r'), {'z'});
    EXPECT_EQ(NT_RunFun(raw.data(), 255, path()), 2) << "no NUL in the report: the key refuses";
    EXPECT_EQ(Sent().back(), Concat({ReportIdRequest, CmdRunFun}, raw));

    // The calls in the list below run while the argument is being built, before the helper is
    // entered, so the log has to be emptied first.
    sim_.ClearLog(key_.id);
    const std::string too_long(25, 'n');
    ExpectRefusedBeforeSending({
        {"name of 25", ErrNameTooLong, RunFuntion(too_long.c_str(), path())},
        {"null name", ErrArgument, RunFuntion(nullptr, path())},
        {"null path", ErrArgument, RunFuntion("main", nullptr)},
        {"raw null name", ErrArgument, NT_RunFun(nullptr, 1, path())},
        {"raw null path", ErrArgument, NT_RunFun(raw.data(), 1, nullptr)},
        {"length -1", ErrArgument, NT_RunFun(raw.data(), -1, path())},
        {"length 256", ErrArgument, NT_RunFun(raw.data(), 256, path())},
        {"continue, null path", ErrOpen, ContinuRun(nullptr)},
    });
}

TEST_F(RunTest, VariableRangesGoInPiecesAndWrapAt65536) {
    // A piece carries at most 249 bytes and a 16-bit address. For 300 bytes at 0xFFF0 the first
    // piece ends at 0xFFF0 + 249 = 0x100E9, so the second asks for the remaining 51 at 0x00E9.
    // Higher address bits are dropped, -1 means 0xFFFF, and a count of 0 sends nothing.
    struct Case {
        int address;
        std::uint32_t count;
        std::vector<Piece> pieces;
    } cases[] = {
        {0x0100, 249, {{0x0100, 249}}},
        {0x0100, 250, {{0x0100, 249}, {0x01F9, 1}}},
        {0xFFF0, 300, {{0xFFF0, 249}, {0x00E9, 51}}},
        {0x12345, 3, {{0x2345, 3}}},
        {-1, 2, {{0xFFFF, 2}}},
        {0x0200, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " bytes at " << c.address);
        Bytes data = Pattern(c.count, static_cast<std::uint8_t>(c.address));
        data.reserve(1);  // a count of 0 still needs a buffer
        sim_.ClearLog(key_.id);
        ASSERT_EQ(SetVar(data.data(), c.address, c.count, path()), ErrNone);
        EXPECT_EQ(VariablePieces(), c.pieces);
        const Bytes variables = Region("variables");
        for (std::size_t i = 0; i < data.size(); ++i) {
            // Converting -1 to size_t gives a huge value, but its remainder modulo 0x10000 is
            // still 0xFFFF, and adding 1 wraps to 0. The index therefore follows the same wrap as
            // the key's addresses.
            ASSERT_EQ(variables[(static_cast<std::size_t>(c.address) + i) % 0x10000], data[i]) << "byte " << i;
        }

        // Emptied again so that the pieces of the read are compared apart from those of the write.
        // Both directions split a range alike.
        sim_.ClearLog(key_.id);
        // The extra byte must survive the read, which proves that no more than count bytes are
        // stored.
        Bytes back(c.count + 1, kUntouched);
        ASSERT_EQ(GetVar(back.data(), c.address, c.count, path()), ErrNone);
        EXPECT_EQ(VariablePieces(), c.pieces);
        EXPECT_EQ(back, Concat(data, {kUntouched}));
    }
}

TEST_F(RunTest, VariableRequestLayouts) {
    // 249 is the most a single write takes. Its data starts at byte 6, after the address, the
    // count and a zero byte.
    const Bytes data = Pattern(249);
    ASSERT_EQ(NT_SetVar(data.data(), 0x1234, 249, path()), ErrNone);
    EXPECT_EQ(Sent().back(), Report(Concat({ReportIdRequest, CmdSetVar, 0x34, 0x12, 249, 0}, data)));
    // A single read may ask for 253 bytes, more than a write can carry, yet GetVar still divides
    // its range into pieces of 249. Just the first 249 bytes are compared because this test wrote
    // no others.
    Bytes back(253, kUntouched);
    ASSERT_EQ(NT_GetVar(back.data(), 0x1234, 253, path()), ErrNone);
    EXPECT_EQ(Sent().back(), Report({ReportIdRequest, CmdGetVar, 0x34, 0x12, 253, 0}));
    EXPECT_EQ(Slice(back, 0, 249), data);

    sim_.ClearLog(key_.id);
    ExpectRefusedBeforeSending({
        {"write of 250", ErrArgument, NT_SetVar(data.data(), 0, 250, path())},
        {"read of 254", ErrArgument, NT_GetVar(back.data(), 0, 254, path())},
        {"write, null src", ErrArgument, NT_SetVar(nullptr, 0, 1, path())},
        {"write, null path", ErrArgument, NT_SetVar(data.data(), 0, 1, nullptr)},
        {"read, null dst", ErrArgument, NT_GetVar(nullptr, 0, 1, path())},
        {"read, null path", ErrArgument, NT_GetVar(back.data(), 0, 1, nullptr)},
        {"range write, null src", ErrArgument, SetVar(nullptr, 0, 1, path())},
        {"range write, null path", ErrArgument, SetVar(data.data(), 0, 1, nullptr)},
        {"range read, null dst", ErrArgument, GetVar(nullptr, 0, 1, path())},
        {"range read, null path", ErrArgument, GetVar(back.data(), 0, 1, nullptr)},
    });
}

TEST_F(RunTest, FailedVariableReadsStillFillTheirPiece) {
    // A refusal: the piece receives the answer's bytes, the next piece is
    // never asked for.
    sim_.ScriptAnswer(key_.id, FromHex("0500AABBCC"), CmdGetVar);
    Bytes back(300, kUntouched);
    EXPECT_EQ(GetVar(back.data(), 0, 300, path()), 5);
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Slice(back, 0, 3), FromHex("AABBCC"));
    // The first piece is 249 bytes long and the scripted answer supplies three, so the other 246
    // come out as zeros rather than keeping their old content. A caller can't tell a failed read
    // from its buffer and has to check the result.
    EXPECT_EQ(Slice(back, 3, 246), Bytes(246, 0));
    EXPECT_EQ(Slice(back, 249, 51), Bytes(51, kUntouched));

    // A failed transfer: zeros.
    std::fill(back.begin(), back.end(), kUntouched);
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::GetFails);
    EXPECT_EQ(NT_GetVar(back.data(), 0, 10, path()), ErrReceive);
    // Ten zeros for the ten bytes asked for, and the byte after them is left alone.
    EXPECT_EQ(Slice(back, 0, 11), Concat(Bytes(10, 0), {kUntouched}));
}

TEST_F(RunTest, ApiParametersWrittenAndReadBack) {
    const Bytes params = Pattern(200);
    ASSERT_EQ(SetApiParam(params.data(), 200, path()), ErrNone);
    EXPECT_EQ(Sent().back(), Report(Concat({ReportIdRequest, CmdSetApiParam, 200}, params)));
    // The region holds exactly the 200 bytes written, so the stored length is that of the last
    // write.
    EXPECT_EQ(Region("api_params"), params);
    // Both entry points must send the same request and copy the same bytes. The length comes from
    // the key, so the caller's buffer has to be ready for up to 255 bytes.
    for (auto get : {NT_GetApiParam, GetApiParam}) {
        Bytes back(256, kUntouched);
        unsigned char length = 0;
        ASSERT_EQ(get(back.data(), &length, path()), ErrNone);
        EXPECT_EQ(Sent().back(), Report({ReportIdRequest, CmdGetApiParam}));
        EXPECT_EQ(length, 200);
        EXPECT_EQ(back, Concat(params, Bytes(56, kUntouched)));
    }

    // The data starts at byte 3, so 254 bytes fill the report exactly. A length of 0 is valid too
    // and is still sent.
    const Bytes longest = Pattern(255);
    ASSERT_EQ(NT_SetApiParam(longest.data(), 254, path()), ErrNone);
    EXPECT_EQ(Sent().back(), Concat({ReportIdRequest, CmdSetApiParam, 254}, Slice(longest, 0, 254)));
    ASSERT_EQ(NT_SetApiParam(longest.data(), 0, path()), ErrNone);
    EXPECT_EQ(Sent().back(), Report({ReportIdRequest, CmdSetApiParam, 0}));

    // Null buffers give ErrArgument, but a null path is reported as ErrOpen by these functions,
    // unlike the variable functions above.
    sim_.ClearLog(key_.id);
    Bytes dst(255);
    unsigned char length = 0;
    ExpectRefusedBeforeSending({
        {"255 bytes, whose last the report cannot hold", ErrArgument, NT_SetApiParam(longest.data(), 255, path())},
        {"null src", ErrArgument, SetApiParam(nullptr, 1, path())},
        {"null dst", ErrArgument, NT_GetApiParam(nullptr, &length, path())},
        {"null len", ErrArgument, NT_GetApiParam(dst.data(), nullptr, path())},
        {"write, null path", ErrOpen, NT_SetApiParam(longest.data(), 1, nullptr)},
    });
}

// The length byte is taken as the key sets it: 0 copies nothing, 255 copies
// the 252 data bytes of the answer read and then zeros, never past the frame.
TEST_F(RunTest, ApiParameterPieceLengthsAsTheKeyAnswersThem) {
    // In the answer, byte 0 is the result, byte 2 the length and the data follows from byte 3. A
    // nonzero result stops the call before the length or any data is stored.
    struct Case {
        const char* name;
        Bytes answer;
        int result;
        int length;  // -1: not written
        Bytes copied;
    } cases[] = {
        {"length 0", FromHex("000000"), ErrNone, 0, {}},
        {"length 255", Concat(FromHex("0000FF"), Pattern(254)), ErrNone, 255, Concat(Pattern(252), Bytes(3, 0))},
        {"refused", FromHex("0700"), 7, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.ScriptAnswer(key_.id, c.answer, CmdGetApiParam);
        Bytes back(256, kUntouched);
        // 0xEE marks a length that was not written, which is what -1 in the table stands for.
        unsigned char length = 0xEE;
        EXPECT_EQ(NT_GetApiParam(back.data(), &length, path()), c.result);
        EXPECT_EQ(length, c.length < 0 ? 0xEE : c.length);
        EXPECT_EQ(back, Concat(c.copied, Bytes(256 - c.copied.size(), kUntouched)));
    }
    Bytes back(4);
    unsigned char length = 0;
    EXPECT_EQ(NT_GetApiParam(back.data(), &length, nullptr), ErrOpen);
}

}  // namespace
}  // namespace k5test
