// The bridge's program operations on the emulated key: download pieces and
// the closing length on keys of function version 255, image files, running
// functions, variables and API parameters in pieces, and the download key.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "k5.h"
#include "operation_fixture.h"
#include "program_fixture.h"
#include "temp_dir.h"
#include "vexlan.h"

namespace k5test {
namespace {

// Adds what the program tests look at on the emulated key: the image it ended up with, the version
// that decides about the closing length, and the piece sizes found in the request log.
class K5ProgramTest : public ProgramTest {
protected:
    // The region is as long as the last download, so comparing it with the source also checks the
    // length. After an enciphered download it holds the deciphered bytes.
    Bytes Image() const { return Region("program_image"); }
    // DownLoadBinFile asks the key for this version and sends the closing length only when it is
    // 255.
    void SetFunctionVersion(std::uint8_t version) { sim_.WriteRegion(key_.id, "function_version", 0, {version}); }

    // The count stands at a different place in each family: byte 2 for downloads and API
    // parameters, byte 4 for variables, where a two-byte address comes first.
    std::vector<int> CountsAt(std::uint8_t command, std::size_t position) const {
        std::vector<int> counts;
        for (const Bytes& request : SentWith(command)) counts.push_back(request[position]);
        return counts;
    }

    TempDir dir_;
};

// Flag 0 sends a plain image in pieces of 252. Any other flag is sent as 1 and uses pieces of 248
// = 31 * 8, so a full piece ends on a boundary of the cipher's 8-byte blocks. One start request
// precedes the pieces, even when there is no data at all.
TEST_F(K5ProgramTest, DownloadsGoInPiecesByTheFlagUnderOneStart) {
    struct Case {
        int flag;
        std::size_t length;
        const char* start;
        std::vector<int> pieces;
    } cases[] = {{0, 0, "0281 00", {}},
                 {0, 253, "0281 00", {252, 1}},
                 {1, 500, "0281 01", {248, 248, 4}},
                 {7, 8, "0281 01", {8}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // The log is cleared for each case, because the checks expect exactly one start and this
        // case's pieces only.
        sim_.ClearLog(key_.id);
        const Bytes image = Pattern(c.length);
        ASSERT_EQ(GlobalK5.DownLoadData(c.flag, image.data(), static_cast<std::uint32_t>(c.length), path()), ErrNone);
        EXPECT_EQ(SentWith(CmdStartDownLoad), std::vector<Bytes>{Report(FromHex(c.start))});
        EXPECT_EQ(CountsAt(CmdDownLoadData, 2), c.pieces);
        // With the flag set the key deciphers what it receives, so the pattern sent is not what
        // its image holds.
        if (c.flag == 0) {
            EXPECT_EQ(Image(), image);
        }
    }
}

// The closing length is sent with its low byte first: 300 = 0x012C goes out as 2C 01. An empty
// file still gets one, of 0, while a failed download or another version gets none.
TEST_F(K5ProgramTest, FileDownloadEndsWithItsLengthOnlyWhenCompleteOnVersion255) {
    struct Case {
        const char* name;
        std::uint8_t version;
        std::size_t length;
        int result;
        std::vector<Bytes> closing;
    } cases[] = {
        {"version 255", 255, 300, ErrNone, {Report(FromHex("0297 2C01"))}},
        {"empty file", 255, 0, ErrNone, {Report(FromHex("0297 0000"))}},
        {"another version", 7, 300, ErrNone, {}},
        // 70000 bytes pass what the key holds: its refusal stands.
        {"failed download", 255, 70000, 0x0004, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetFunctionVersion(c.version);
        sim_.ClearLog(key_.id);
        // The file is written anew under the same name for each case, so its length is always that
        // of the current case.
        const std::string file = dir_.Write("image.bin", Pattern(c.length));
        EXPECT_EQ(GlobalK5.DownLoadBinFile(0, file.c_str(), path()), c.result);
        EXPECT_EQ(SentWith(CmdSetDownLoadSize), c.closing);
    }
}

TEST_F(K5ProgramTest, ClosingLengthCarriesItsStatusAndUnreadableFilesSendNothing) {
    SetFunctionVersion(255);
    const std::string file = dir_.Write("image.bin", Pattern(20));
    // The answer is scripted for the closing request only; the pieces before it succeed. Its
    // status is still the result of the whole call.
    sim_.ScriptAnswer(key_.id, StatusBytes(0x0105), CmdSetDownLoadSize);
    EXPECT_EQ(GlobalK5.DownLoadBinFile(1, file.c_str(), path()), 0x0105);

    sim_.ClearLog(key_.id);
    EXPECT_EQ(GlobalK5.DownLoadBinFile(0, dir_.File("missing").c_str(), path()), ErrFileOpen);
    // An empty name makes this the path of the temporary directory itself, which has to fail like
    // a missing file and not as an empty image.
    EXPECT_EQ(GlobalK5.DownLoadBinFile(0, dir_.File("").c_str(), path()), ErrFileOpen);  // a directory
    EXPECT_TRUE(Sent().empty());
}

// Checks the bridge's enciphering in three ways: against vexlan's output, against the reference
// cipher, and by letting the key decipher it again.
TEST_F(K5ProgramTest, EncipheredImagesMatchVexlansAndDownloadToThePlainImage) {
    const std::string key_text = "program key";
    char check[17];
    // The key must hold the same download key as the files are enciphered with, or it could not
    // recover the plain image below.
    ASSERT_EQ(GlobalK5.SetDownLodKey("", key_text.c_str(), check, path()), ErrNone);
    // The lengths cover an empty file, less than one block of 8 bytes, a last block that is not
    // full (20 = 2 * 8 + 4) and whole blocks (1000 = 125 * 8).
    for (std::size_t length : {0, 5, 20, 1000}) {
        SCOPED_TRACE(length);
        const Bytes plain = Pattern(length);
        const std::string in = dir_.Write("plain.bin", plain);
        ASSERT_EQ(GlobalK5.EncBinFile(in.c_str(), dir_.File("bridge.bin").c_str(), key_text.c_str()), ErrNone);
        ASSERT_EQ(EncBinFile(in.c_str(), dir_.File("vexlan.bin").c_str(), key_text.c_str()), ErrNone);
        EXPECT_EQ(dir_.Read("bridge.bin"), dir_.Read("vexlan.bin"));
        EXPECT_EQ(dir_.Read("bridge.bin"), Enciphered(plain, DownLoadKeyOf(key_text)));
        for (const char* image : {"bridge.bin", "vexlan.bin"}) {
            ASSERT_EQ(GlobalK5.DownLoadBinFile(1, dir_.File(image).c_str(), path()), ErrNone);
            // Equal in length as well as content: for 5 plain bytes the key ends up with exactly
            // 5.
            EXPECT_EQ(Image(), plain);
        }
    }
}

TEST_F(K5ProgramTest, EncipheringReadsTheWholeInputBeforeItCreatesTheOutput) {
    const Bytes plain = Pattern(20);
    const std::string file = dir_.Write("image.bin", plain);
    // Input and output are the same file. Creating the output first would empty the input before
    // it was read, and the result would be that of an empty file. A null key text counts as an
    // empty one.
    ASSERT_EQ(GlobalK5.EncBinFile(file.c_str(), file.c_str(), nullptr), ErrNone);
    EXPECT_EQ(dir_.Read("image.bin"), Enciphered(plain, DownLoadKeyOf("")));

    EXPECT_EQ(GlobalK5.EncBinFile(dir_.File("missing").c_str(), dir_.File("out.bin").c_str(), ""), ErrFileOpen);
    EXPECT_EQ(GlobalK5.EncBinFile(dir_.File("").c_str(), dir_.File("out.bin").c_str(), ""), ErrFileOpen);
    // A failed input must not leave an output file behind, so neither refusal above may have
    // created it.
    EXPECT_FALSE(dir_.Exists("out.bin"));
    // Here the input is fine and the output's directory does not exist, which has a result code of
    // its own.
    EXPECT_EQ(GlobalK5.EncBinFile(file.c_str(), dir_.File("no/such/dir").c_str(), ""), ErrOutputFile);
}

// A pipe with nobody at its other end would hold an open for ever.
TEST_F(K5ProgramTest, PipesAreRefusedWithoutWaitingForTheirOtherEnd) {
    using namespace std::chrono_literals;
    const std::string in = dir_.Write("image.bin", Pattern(20));
    const std::string pipe = dir_.File("image.pipe");
    // Nothing opens the other end, so a plain blocking open in the bridge would not return.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::function<int()> call;
        int result;
        int unblock;  // how the test opens the pipe should the call wait
    } cases[] = {
        {"output", [&] { return GlobalK5.EncBinFile(in.c_str(), pipe.c_str(), ""); }, ErrOutputFile, O_RDONLY},
        {"input", [&] { return GlobalK5.EncBinFile(pipe.c_str(), dir_.File("out.bin").c_str(), ""); }, ErrFileOpen,
         O_WRONLY},
        {"download", [&] { return GlobalK5.DownLoadBinFile(0, pipe.c_str(), path()); }, ErrFileOpen, O_WRONLY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The call runs in a thread of its own so that a blocked open shows up as a failure after
        // 5 seconds and does not hang the test.
        auto call = std::async(std::launch::async, c.call);
        if (call.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "waited for the pipe's other end";
            // Opening the opposite end lets the stuck open return. Without it the wait below, and
            // the future's destructor as well, would block for good.
            const int other_end = open(pipe.c_str(), c.unblock);
            call.wait();
            close(other_end);
        }
        EXPECT_EQ(call.get(), c.result);
    }
    // A device is refused as output just like a pipe, although opening it would not block.
    EXPECT_EQ(GlobalK5.EncBinFile(in.c_str(), "/dev/null", ""), ErrOutputFile);
    EXPECT_FALSE(dir_.Exists("out.bin"));
    EXPECT_TRUE(Sent().empty());
}

// The length has only 16 bits in the closing request: 70000 - 65536 = 4464 = 0x1170, sent as 70
// 11.
TEST_F(K5ProgramTest, ClosingLengthIsTheFileLengthModulo65536) {
    SetFunctionVersion(255);
    const std::string file = dir_.Write("image.bin", Pattern(70000));
    // The emulated key holds 64 KiB: here every piece is taken as done.
    for (std::uint32_t i = 0; i < (70000 + 251) / 252; ++i) sim_.ScriptAnswer(key_.id, StatusBytes(0), CmdDownLoadData);
    // The closing answer is scripted too, so the result does not hang on what the emulated key
    // makes of a length it holds no image for. The loop above scripts one answer per piece, (70000
    // + 251) / 252 = 278.
    sim_.ScriptAnswer(key_.id, StatusBytes(0), CmdSetDownLoadSize);
    EXPECT_EQ(GlobalK5.DownLoadBinFile(0, file.c_str(), path()), ErrNone);
    const Bytes closing = Report(FromHex("0297 7011"));
    EXPECT_EQ(SentWith(CmdSetDownLoadSize), std::vector<Bytes>{closing});
}

TEST_F(K5ProgramTest, NoClosingLengthWhenTheVersionCannotBeRead) {
    SetFunctionVersion(255);
    const std::string file = dir_.Write("image.bin", Pattern(10));
    // The key's version is 255, so only the failed query can hold the closing length back. That
    // failure is not passed on: the download itself was complete and keeps its ErrNone.
    sim_.ScriptAnswer(key_.id, FromHex("01FF"), CmdGetFunctionVersion);
    EXPECT_EQ(GlobalK5.DownLoadBinFile(0, file.c_str(), path()), ErrNone);
    EXPECT_TRUE(SentWith(CmdSetDownLoadSize).empty());
}

TEST_F(K5ProgramTest, FilesPastWhatACountHoldsAreRefusedUnread) {
    const std::string file = dir_.File("huge.bin");
    // 0x100000000 is one more than a 32-bit count can hold and would be cut to 0, which would look
    // like an empty file. Stretching an empty file gives this size without writing 4 GiB of data.
    std::filesystem::resize_file(dir_.Write("huge.bin", {}), 0x100000000ULL);
    EXPECT_EQ(GlobalK5.DownLoadBinFile(0, file.c_str(), path()), ErrFileRead);
    EXPECT_EQ(GlobalK5.EncBinFile(file.c_str(), dir_.File("out.bin").c_str(), ""), ErrFileRead);
    EXPECT_FALSE(dir_.Exists("out.bin"));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(K5ProgramTest, FunctionsRunByNameWithTheirNul) {
    // The length 13 = 6 + 7 is given because the text has NULs inside; without it the string would
    // end after "first".
    const std::string program("first\0second\0", 13);
    ASSERT_EQ(GlobalK5.DownLoadData(0, reinterpret_cast<const unsigned char*>(program.data()), 13, path()), ErrNone);
    sim_.ClearLog(key_.id);
    EXPECT_EQ(GlobalK5.RunFuntion("second", path()), ErrNone);
    // The name goes out with its closing NUL, 7 bytes for "second".
    EXPECT_EQ(Sent().back(), Report(FromHex("0282 7365636F6E6400")));
    // The run leaves the function waiting on the key, so the first call continues it and the
    // second finds nothing to continue.
    EXPECT_EQ(GlobalK5.ContinuRun(path()), ErrNone);
    EXPECT_EQ(GlobalK5.ContinuRun(path()), 0x0006);  // nothing waits any more

    sim_.ClearLog(key_.id);
    // 25 characters are too many for a name. This and the null name are refused before anything is
    // sent.
    EXPECT_EQ(GlobalK5.RunFuntion(std::string(25, 'n').c_str(), path()), ErrNameTooLong);
    EXPECT_EQ(GlobalK5.RunFuntion(nullptr, path()), ErrArgument);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(K5ProgramTest, VariablesGoInPiecesOf249AndWrapTheirAddress) {
    const Bytes data = Pattern(300);
    // The address is cut to 16 bits, so 0x1FFF0 starts at 0xFFF0. The second piece would begin at
    // 0xFFF0 + 249 = 0x100E9 and wraps to 0x00E9, sent low byte first as E9 00.
    ASSERT_EQ(GlobalK5.SetVar(data.data(), 0x1FFF0, 300, path()), ErrNone);
    EXPECT_EQ(CountsAt(CmdSetVar, 4), (std::vector<int>{249, 51}));
    EXPECT_EQ(SentWith(CmdSetVar)[1][2], 0xE9);
    EXPECT_EQ(SentWith(CmdSetVar)[1][3], 0x00);
    Bytes back(300);
    // The read gets the address without the high bit and crosses the wrap at the same place, so it
    // must find the same bytes.
    ASSERT_EQ(GlobalK5.GetVar(back.data(), 0xFFF0, 300, path()), ErrNone);
    EXPECT_EQ(back, data);

    // A count of 0 succeeds in both directions without an exchange.
    sim_.ClearLog(key_.id);
    EXPECT_EQ(GlobalK5.SetVar(data.data(), 0, 0, path()), ErrNone);
    EXPECT_EQ(GlobalK5.GetVar(back.data(), 0, 0, path()), ErrNone);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(K5ProgramTest, RefusedVariablePieceStillCopiesItsAnswer) {
    // One scripted answer is enough: its status is a refusal, so the second piece of 300 = 249 +
    // 51 is never asked for.
    sim_.ScriptAnswer(key_.id, Concat(StatusBytes(0x0001), Bytes(249, 0x11)), CmdGetVar);
    Bytes out(300, kUntouched);
    EXPECT_EQ(GlobalK5.GetVar(out.data(), 0, 300, path()), 0x0001);
    // The data of the refused answer reaches the caller's buffer all the same. Only the part
    // belonging to the piece that was not requested stays as it was.
    EXPECT_EQ(Slice(out, 0, 249), Bytes(249, 0x11));
    EXPECT_EQ(Slice(out, 249, 51), Bytes(51, kUntouched));
    EXPECT_EQ(SentWith(CmdGetVar).size(), 1u);
}

TEST_F(K5ProgramTest, ApiParametersCrossInPiecesOf251) {
    // 502 = 2 * 251, two full pieces, so the end of the block falls exactly on the end of a piece.
    const Bytes block = Pattern(502);
    ASSERT_EQ(GlobalK5.SetApiParam(block.data(), 502, path()), ErrNone);
    EXPECT_EQ(CountsAt(CmdSetApiParam, 2), (std::vector<int>{251, 251}));
    EXPECT_EQ(Region("api_params"), block);

    Bytes back(600, kUntouched);
    // The room is larger than the block. The read goes by what the key reports and leaves the 98
    // bytes behind the block alone.
    ASSERT_EQ(GlobalK5.GetApiParam(back.data(), path(), 600), ErrNone);
    EXPECT_EQ(Slice(back, 0, 502), block);
    EXPECT_EQ(Slice(back, 502, 98), Bytes(98, kUntouched));

    // vexlan reads the block the bridge wrote, one piece at a time.
    unsigned char piece[255];
    unsigned char length = 0;
    ASSERT_EQ(GetApiParam(piece, &length, path()), ErrNone);
    // A length byte of 0 does not mean an empty piece: it marks a full one of 251 bytes with more
    // to follow.
    EXPECT_EQ(length, 0);
    sim_.ClearLog(key_.id);
    EXPECT_EQ(GlobalK5.SetApiParam(block.data(), 0, path()), ErrNone);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(K5ProgramTest, ApiParameterReadsKeepToTheRoomAndTheAnswerFrame) {
    // An answer: status 0, length byte m, then 252 distinct data bytes.
    const auto piece = [](std::uint8_t m, std::uint8_t first) {
        // The answer is 2 + 1 + 252 = 255 bytes long. The data differs by its first value, so the
        // result shows which answer a byte came from.
        return Concat(Concat(StatusBytes(0), {m}), Pattern(252, first));
    };
    const auto data = [](std::uint8_t first, std::size_t count) { return Slice(Pattern(252, first), 0, count); };
    // With a length byte of 0 the read takes 251 of the 252 bytes and goes on; any other value is
    // the count of the last piece. 255 is more than the frame has, so 252 are taken. In the last
    // case 300 = 251 + 49 bytes are stored, and the third piece is still fetched although the room
    // is used up.
    struct Case {
        const char* name;
        std::vector<Bytes> answers;
        std::uint32_t room;
        Bytes written;
        std::size_t exchanges;
    } cases[] = {
        {"0, 0, 7", {piece(0, 1), piece(0, 2), piece(7, 3)}, 600,
         Concat(Concat(data(1, 251), data(2, 251)), data(3, 7)), 3},
        {"7 alone", {piece(7, 4)}, 600, data(4, 7), 1},
        {"a length byte past the frame", {piece(255, 5)}, 600, data(5, 252), 1},
        {"less room than data", {piece(0, 6), piece(0, 7), piece(7, 8)}, 300, Concat(data(6, 251), data(7, 49)), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.ClearLog(key_.id);
        // Scripted answers are used up in the order they were added, one per exchange.
        for (const Bytes& answer : c.answers) sim_.ScriptAnswer(key_.id, answer, CmdGetApiParam);
        Bytes out(600, kUntouched);
        EXPECT_EQ(GlobalK5.GetApiParam(out.data(), path(), c.room), ErrNone);
        EXPECT_EQ(SentWith(CmdGetApiParam).size(), c.exchanges);
        const std::size_t n = c.written.size();
        EXPECT_EQ(Slice(out, 0, n), c.written);
        // Nothing may be written behind the expected bytes, whether the data or the room set the
        // limit.
        EXPECT_EQ(Slice(out, n, 600 - n), Bytes(600 - n, kUntouched));
    }
}

// A Java array of length 0 arrives as no buffer at all.
TEST_F(K5ProgramTest, ApiParameterReadWithNoRoomWritesNothing) {
    // The first answer announces more and the second is the last, so two exchanges show that the
    // read runs to its end even when it can store nothing.
    for (std::uint8_t m : {0, 7}) {
        sim_.ScriptAnswer(key_.id, Concat(Concat(StatusBytes(0), {m}), Bytes(252, 1)), CmdGetApiParam);
    }
    // The buffer is null, so a copy of even one byte would crash here.
    EXPECT_EQ(GlobalK5.GetApiParam(nullptr, path(), 0), ErrNone);
    EXPECT_EQ(SentWith(CmdGetApiParam).size(), 2u);
}

// If the key answered a length byte of 0 for ever, the read would never end. It gives up after
// kApiParamPieces exchanges and reports ErrLengthRange.
TEST_F(K5ProgramTest, ApiParameterReadStopsAfterItsLastPossiblePiece) {
    for (int i = 0; i < K5::kApiParamPieces; ++i) {
        sim_.ScriptAnswer(key_.id, Concat(StatusBytes(0), {0}), CmdGetApiParam);
    }
    // The 16 bytes are full after the first piece, so it is the limit on pieces and not the room
    // that stops the requests.
    Bytes out(16, kUntouched);
    EXPECT_EQ(GlobalK5.GetApiParam(out.data(), path(), 16), ErrLengthRange);
    EXPECT_EQ(SentWith(CmdGetApiParam).size(), static_cast<std::size_t>(K5::kApiParamPieces));
}

TEST_F(K5ProgramTest, RefusalsAndHostWorkTakeNoLock) {
    char check[17];
    const std::string file = dir_.Write("image.bin", Pattern(20));
    const std::string missing = dir_.File("missing");
    const std::string out = dir_.File("out.bin");
    // These calls either fail on their arguments or the file, or, like EncBinFile, work on files
    // alone and need no key. They must finish while another holder has the lock.
    const struct {
        NamedCall call;
        int result;
    } cases[] = {
        {{"RunFuntion(null)", [&] { return GlobalK5.RunFuntion(nullptr, path()); }}, ErrArgument},
        {{"RunFuntion(25 characters)", [&] { return GlobalK5.RunFuntion(std::string(25, 'n').c_str(), path()); }},
         ErrNameTooLong},
        {{"SetDownLodKey(null new key)", [&] { return GlobalK5.SetDownLodKey("", nullptr, check, path()); }},
         ErrArgument},
        {{"DownLoadBinFile(missing)", [&] { return GlobalK5.DownLoadBinFile(0, missing.c_str(), path()); }},
         ErrFileOpen},
        {{"EncBinFile", [&] { return GlobalK5.EncBinFile(file.c_str(), out.c_str(), "k"); }}, ErrNone},
    };
    for (const auto& c : cases) ExpectRunsWithoutTheLock(c.call, c.result);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(K5ProgramTest, DownloadKeyTakesSixteenCharactersAndAnswersItsCheckValue) {
    const std::string twenty = "0123456789abcdefghij";
    char check[17];
    // The first argument is the current download key; an empty text stands for sixteen FF bytes,
    // which the key accepts at this point.
    ASSERT_EQ(GlobalK5.SetDownLodKey("", twenty.c_str(), check, path()), ErrNone);
    const Key key = DownLoadKeyOf(twenty);
    const Bytes key_bytes = FromHex("30313233343536373839616263646566");
    // Only the first sixteen of the twenty characters travel, as their character codes: "0" is 30
    // and "f" is 66. The four after them are dropped without an error.
    EXPECT_EQ(Sent().back(), Report(Concat(FromHex("0286 FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"), key_bytes)));
    EXPECT_EQ(Region("download_key"), key_bytes);
    // The check value is a block of zeros enciphered with the new key. Its 8 bytes become 16
    // upper-case hex digits, and with the NUL they fill the 17 characters of the buffer.
    const Block check_value = ReferenceEncipher(Block{}, key);
    EXPECT_EQ(check, UpperHex(Bytes(check_value.begin(), check_value.end())));

    EXPECT_EQ(GlobalK5.SetDownLodKey("wrong", "", check, path()), 0x0001);
    // A refused change overwrites the buffer with zeros, so the check value of the successful call
    // before cannot be mistaken for a new one.
    EXPECT_STREQ(check, "0000000000000000");
    EXPECT_EQ(GlobalK5.SetDownLodKey(nullptr, "", check, path()), ErrArgument);
}

TEST_F(K5ProgramTest, EveryOperationWaitsForTheLockAndKeepsItAcrossPieces) {
    // 600 bytes need three pieces in each family: 252 + 252 + 96 for downloads, 249 + 249 + 102
    // for variables and 251 + 251 + 98 for API parameters.
    const Bytes data = Pattern(600);
    Bytes out(600);
    char check[17];
    const std::string file = dir_.Write("image.bin", data);
    // The second table picks entries by position. The order matters for the API parameters too:
    // GetApiParam takes three pieces because SetApiParam has stored 600 bytes before it.
    const NamedCall calls[] = {
        {"DownLoadData", [&] { return GlobalK5.DownLoadData(0, data.data(), 600, path()); }},
        {"DownLoadBinFile", [&] { return GlobalK5.DownLoadBinFile(0, file.c_str(), path()); }},
        {"RunFuntion", [&] { return GlobalK5.RunFuntion("f", path()); }},
        {"ContinuRun", [&] { return GlobalK5.ContinuRun(path()); }},
        {"SetVar", [&] { return GlobalK5.SetVar(data.data(), 0, 600, path()); }},
        {"GetVar", [&] { return GlobalK5.GetVar(out.data(), 0, 600, path()); }},
        {"SetApiParam", [&] { return GlobalK5.SetApiParam(data.data(), 600, path()); }},
        {"GetApiParam", [&] { return GlobalK5.GetApiParam(out.data(), path(), 600); }},
        {"SetDownLodKey", [&] { return GlobalK5.SetDownLodKey("", "", check, path()); }},
    };
    for (const auto& c : calls) ExpectWaitsForTheLock(c);
    // Reports of each call: 0x81 and three pieces; three pieces elsewhere.
    const struct {
        NamedCall call;
        std::size_t reports;
    } multi_piece[] = {{calls[0], 8}, {calls[4], 6}, {calls[5], 6}, {calls[6], 6}, {calls[7], 6}};
    // An exchange is two reports, so three pieces are 6 and the start request of a download makes
    // it 8. Another caller's report among them would mean the lock was let go between pieces.
    for (const auto& c : multi_piece) {
        SCOPED_TRACE(c.call.name);
        ExpectCallsUnbroken(sim_, key_, 5, c.reports, c.call.call);
    }
}

// Over a key's drive each request travels as long as handed, from byte 0,
// and each answer as long as read: every builder's layout and counts.
TEST_F(K5ProgramTest, BuildersOverTheKeysDrive) {
    const std::string program("first\0second\0", 13);
    // Loaded beforehand so that RunFuntion finds "second" on the key; the download steps in the
    // list replace this image later.
    ASSERT_EQ(GlobalK5.DownLoadData(0, reinterpret_cast<const unsigned char*>(program.data()), 13, path()), ErrNone);
    const Bytes three = FromHex("AABBCC");
    Bytes out(600);
    std::uint8_t m = 0;
    char check[17];
    // The order of the list counts: ContinuRun needs the run before it, the data needs its start,
    // and the two reads need their writes. The last number is the answer's length: 2 for a bare
    // status, 5 = 2 + 3 for GetVar, 255 = 2 + 1 + 252 for a parameter piece, 10 = 2 + 8 for the
    // check value. 0x12345 is cut to 0x2345, where GetVar reads.
    ExpectOverTheDrive(sim_, key_, {
        {"RunFuntion", [](const char* d) { return GlobalK5.RunFuntion("second", d); },
         FromHex("0082 7365636F6E6400"), 2},
        {"ContinuRun", [](const char* d) { return GlobalK5.ContinuRun(d); }, FromHex("0089"), 2},
        {"CmdStartDownLoad", [](const char* d) { return GlobalK5.CmdStartDownLoad(0, d); }, FromHex("0081 00"), 2},
        {"CmdDownLoadData", [&](const char* d) { return GlobalK5.CmdDownLoadData(three.data(), 3, d); },
         FromHex("0080 03 AABBCC"), 2},
        {"CmdSetDownLoadSize", [](const char* d) { return GlobalK5.CmdSetDownLoadSize(3, d); },
         FromHex("0097 0300 00"), 2},
        {"SetVar", [&](const char* d) { return GlobalK5.SetVar(three.data(), 0x12345, 3, d); },
         FromHex("0084 4523 03 00 AABBCC"), 2},
        {"GetVar", [&](const char* d) { return GlobalK5.GetVar(out.data(), 0x2345, 3, d); },
         FromHex("0085 4523 03 00"), 5},
        {"SetApiParam", [&](const char* d) { return GlobalK5.SetApiParam(three.data(), 3, d); },
         FromHex("008B 03 AABBCC"), 2},
        {"CmdGetApiParam", [&](const char* d) { return GlobalK5.CmdGetApiParam(out.data(), &m, d); }, FromHex("008A"),
         255},
        {"SetDownLodKey", [&](const char* d) { return GlobalK5.SetDownLodKey("", "abc", check, d); },
         FromHex("0086 FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF 616263FFFFFFFFFFFFFFFFFFFFFFFFFF"), 10},
    });
    EXPECT_EQ(Image(), three);
    // GetVar and CmdGetApiParam both write to the start of this buffer, and both were given the
    // same three bytes to return.
    EXPECT_EQ(Slice(out, 0, 3), three);
    // The parameter block is shorter than a piece, so the length byte is its real size and not the
    // 0 of a full piece.
    EXPECT_EQ(m, 3);
    // A short key text is filled up with FF to sixteen bytes, here 3 characters and 13 times FF.
    EXPECT_EQ(Region("download_key"), FromHex("616263FFFFFFFFFFFFFFFFFFFFFFFFFF"));
}

}  // namespace
}  // namespace k5test
