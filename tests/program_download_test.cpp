// Program download through the shipped library against the emulated key:
// the pieces on the wire, where a download stops, image files, the
// enciphered download end to end and the download key.
#include <filesystem>
#include <string>

#include "program_fixture.h"
#include "temp_dir.h"
#include "vexlan.h"

namespace k5test {
namespace {

// The helpers look at both ends of a download: the pieces in the log of sent reports, and the
// image the key ended up with. A test clears the log first when earlier requests must not be
// counted.
class DownloadTest : public ProgramTest {
protected:
    Bytes Image() const { return Region("program_image"); }

    // The count byte of every piece sent.
    std::vector<int> PieceCounts() const {
        std::vector<int> counts;
        // A piece is the report id, the command code, the count and then the data, so the count is
        // byte 2.
        for (const Bytes& piece : SentWith(CmdDownLoadData)) counts.push_back(piece[2]);
        return counts;
    }

    // The image bytes the pieces carried, in order.
    Bytes PieceBytes() const {
        Bytes bytes;
        for (const Bytes& piece : SentWith(CmdDownLoadData)) {
            // The count bounds the copy, because the report goes on behind the data of a short
            // piece.
            bytes.insert(bytes.end(), piece.begin() + 3, piece.begin() + 3 + piece[2]);
        }
        return bytes;
    }

    TempDir dir_;
};

// Flag 0 cuts pieces of up to 252 bytes; the other flags here cut pieces of up to 248, which is 31
// whole cipher blocks of 8 bytes. So 500 bytes with flag 1 go as 248 + 248 + 4.
TEST_F(DownloadTest, ImagesGoInPiecesByTheFlag) {
    struct Case {
        int flag;
        std::size_t length;
        std::vector<int> pieces;
    } cases[] = {
        {0, 0, {}},
        {0, 252, {252}},
        {0, 253, {252, 1}},
        {1, 500, {248, 248, 4}},
        {7, 500, {248, 248, 4}},
        {-1, 8, {8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << ", " << c.length << " bytes");
        sim_.ClearLog(key_.id);
        // The data() of an empty vector may be null, and DownLoadData refuses a null image.
        Bytes image = Pattern(c.length);
        image.reserve(1);  // an empty image still needs a buffer
        ASSERT_EQ(DownLoadData(c.flag, image.data(), static_cast<uint32_t>(image.size()), path()), ErrNone);
        const auto starts = SentWith(CmdStartDownLoad);
        ASSERT_EQ(starts.size(), 1u);
        // The flag goes out as 0 or 1: both 7 and -1 are sent as 1.
        EXPECT_EQ(starts[0], Report({ReportIdRequest, CmdStartDownLoad, c.flag != 0 ? std::uint8_t{1} : std::uint8_t{0}}));
        EXPECT_EQ(Sent().front()[1], CmdStartDownLoad) << "the start comes first";
        EXPECT_EQ(PieceCounts(), c.pieces);
        EXPECT_EQ(PieceBytes(), image);
        // With the flag set the key deciphers what it receives, and these bytes were never
        // enciphered, so its image is not expected to match.
        if (c.flag == 0) {
            EXPECT_EQ(Image(), image);
        }
    }
}

TEST_F(DownloadTest, AStatusEndsTheDownloadAndTheKeyKeepsWhatItReceived) {
    sim_.ScriptAnswer(key_.id, FromHex("0500"), CmdStartDownLoad);
    const Bytes image = Pattern(600);
    EXPECT_EQ(DownLoadData(0, image.data(), 600, path()), 5);
    EXPECT_TRUE(SentWith(CmdDownLoadData).empty());

    // The key holds 64 KiB: the piece that would pass it is refused (status
    // 4), and no piece follows it.
    sim_.ClearLog(key_.id);
    // 65536 bytes have room for 260 pieces of 252, which is 65520 bytes; piece 261 would end at
    // 65772. The whole image would take 262 pieces, so a count of 261 shows that the download
    // stopped at the refusal.
    const Bytes large = Pattern(66000);
    EXPECT_EQ(DownLoadData(0, large.data(), static_cast<uint32_t>(large.size()), path()), 4);
    EXPECT_EQ(PieceCounts().size(), 261u);
    EXPECT_EQ(Image(), Slice(large, 0, 260 * 252));

    sim_.ClearLog(key_.id);
    // The fault hits the start request, and without its answer no piece may follow.
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::GetFails);
    EXPECT_EQ(DownLoadData(0, image.data(), 600, path()), ErrReceive);
    EXPECT_TRUE(SentWith(CmdDownLoadData).empty());
}

// A direct call may carry 254 bytes, two more than DownLoadData puts in a piece: 3 bytes of head
// and 254 of data fill the 257-byte report.
TEST_F(DownloadTest, OnePieceHoldsAtMost254Bytes) {
    const Bytes piece = Pattern(255);
    ASSERT_EQ(NT_StartDownLoad(0, path()), ErrNone);
    sim_.ClearLog(key_.id);
    ASSERT_EQ(NT_DownLoadData(piece.data(), 254, path()), ErrNone);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0], Concat({ReportIdRequest, CmdDownLoadData, 254}, Slice(piece, 0, 254)));
    EXPECT_EQ(Image(), Slice(piece, 0, 254));

    // The piece sent above must not be taken for something the refused calls sent.
    sim_.ClearLog(key_.id);
    // A null path gives ErrOpen in these calls, where the key and storage calls give ErrArgument.
    ExpectRefusedBeforeSending({
        {"255 bytes, whose last the report cannot hold", ErrArgument, NT_DownLoadData(piece.data(), 255, path())},
        {"null piece", ErrArgument, NT_DownLoadData(nullptr, 1, path())},
        {"null image", ErrArgument, DownLoadData(0, nullptr, 1, path())},
        {"null path", ErrOpen, DownLoadData(0, piece.data(), 1, nullptr)},
        {"null piece path", ErrOpen, NT_DownLoadData(piece.data(), 1, nullptr)},
        {"null start path", ErrOpen, NT_StartDownLoad(0, nullptr)},
    });
}

// A name byte that is not valid UTF-8 is read as U+FFFD, so "named-\xFF.bin" finds the file
// written under EF BF BD. A file that cannot be opened leads to no request at all, so a wrong name
// does not start a download.
TEST_F(DownloadTest, FilesAreDownloadedWhole) {
    dir_.Write("empty.bin", {});
    dir_.Write("image.bin", Pattern(20));
    dir_.Write("named-\xEF\xBF\xBD.bin", Pattern(7));
    std::filesystem::create_directory(dir_.File("dir"));
    struct Case {
        const char* name;
        const char* file;
        int result;
        // The start counts as a request, so 20 bytes make 2: the start and one piece.
        std::size_t requests;
        Bytes image;
    } cases[] = {
        {"empty file: the start alone", "empty.bin", ErrNone, 1, {}},
        {"20 bytes", "image.bin", ErrNone, 2, Pattern(20)},
        {"ill-formed UTF-8 names U+FFFD", "named-\xFF.bin", ErrNone, 2, Pattern(7)},
        {"missing file", "missing.bin", ErrFileOpen, 0, {}},
        {"directory", "dir", ErrFileOpen, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.ClearLog(key_.id);
        EXPECT_EQ(DownLoadBinFile(0, dir_.File(c.file).c_str(), path()), c.result);
        EXPECT_EQ(Sent().size(), c.requests);
        if (c.result == ErrNone) {
            EXPECT_EQ(Image(), c.image);
        }
    }
    EXPECT_EQ(DownLoadBinFile(0, nullptr, path()), ErrFileOpen);
}

// The host enciphers the file under the download key; the key deciphers the
// pieces as they come and holds the plain image.
TEST_F(DownloadTest, EncipheredFileArrivesPlain) {
    // 1003 is 4 x 248 + 11, so the file ends partway through a piece and through an 8-byte block,
    // and the image must still have its exact length.
    const Bytes plain = Pattern(1003);
    const std::string file = dir_.Write("plain.bin", plain);
    const std::string enciphered = dir_.File("enciphered.bin");
    // A null key text counts as the empty one, which the comparison with DownLoadKeyOf("")
    // confirms.
    ASSERT_EQ(EncBinFile(file.c_str(), enciphered.c_str(), nullptr), ErrNone);
    ASSERT_EQ(dir_.Read("enciphered.bin"), Enciphered(plain, DownLoadKeyOf("")));
    ASSERT_EQ(DownLoadBinFile(1, enciphered.c_str(), path()), ErrNone);
    EXPECT_EQ(Image(), plain);

    char check[17];
    // The key must hold the new download key before the file enciphered under it arrives. The
    // empty text is accepted as the old key because the stored key has not been changed yet.
    ASSERT_EQ(NT_SetDownLodKey("", "program key", check, path()), ErrNone);
    ASSERT_EQ(EncBinFile(file.c_str(), enciphered.c_str(), "program key"), ErrNone);
    ASSERT_EQ(DownLoadBinFile(1, enciphered.c_str(), path()), ErrNone);
    EXPECT_EQ(Image(), plain);
}

TEST_F(DownloadTest, DownloadKeyChangeSendsBothKeysAndAnswersTheCheckValue) {
    const std::string old_key = "0123456789abcdef";
    const std::string new_key = "ABC";
    sim_.WriteRegion(key_.id, "download_key", 0, Bytes(old_key.begin(), old_key.end()));
    for (auto set : {NT_SetDownLodKey, SetDownLodKey}) {
        sim_.ClearLog(key_.id);
        // The first round leaves the new key stored, so without this reset the second would be
        // refused for a wrong old key.
        sim_.WriteRegion(key_.id, "download_key", 0, Bytes(old_key.begin(), old_key.end()));
        char check[18];
        std::fill(std::begin(check), std::end(check), 'x');
        ASSERT_EQ(set(old_key.c_str(), new_key.c_str(), check, path()), ErrNone);
        const Key old_bytes = DownLoadKeyOf(old_key);
        const Key new_bytes = DownLoadKeyOf(new_key);
        ASSERT_EQ(Sent().size(), 1u);
        // The old key goes first and the new one after it, 16 bytes each.
        EXPECT_EQ(Sent()[0], Report(Concat(Concat({ReportIdRequest, CmdSetDownLoadKey}, Bytes(old_bytes.begin(), old_bytes.end())),
                                           Bytes(new_bytes.begin(), new_bytes.end()))));
        EXPECT_EQ(Region("download_key"), Bytes(new_bytes.begin(), new_bytes.end()));
        // The check value is a zero block enciphered under the new key: 8 bytes, so 16 hex digits.
        // The NUL added to the expected text brings the terminator into the comparison.
        const Block check_value = ReferenceEncipher({}, new_bytes);
        EXPECT_EQ(std::string(check, 17), UpperHex(Bytes(check_value.begin(), check_value.end())) + '\0');
        EXPECT_EQ(check[17], 'x') << "wrote past the hex text";
    }
}

TEST_F(DownloadTest, DownloadKeyRefusals) {
    char check[17];
    // The fill shows whether a refusal, by the library or by the key, wrote anything to out.
    std::fill(std::begin(check), std::end(check), 'x');
    const std::string seventeen(17, 'k');
    ExpectRefusedBeforeSending({
        {"null old key", ErrArgument, NT_SetDownLodKey(nullptr, "", check, path())},
        {"null new key", ErrArgument, NT_SetDownLodKey("", nullptr, check, path())},
        {"null out", ErrArgument, NT_SetDownLodKey("", "", nullptr, path())},
        {"old key of 17", ErrKeyTooLong, NT_SetDownLodKey(seventeen.c_str(), "", check, path())},
        {"new key of 17", ErrKeyTooLong, NT_SetDownLodKey("", seventeen.c_str(), check, path())},
        {"null path", ErrOpen, NT_SetDownLodKey("", "", check, nullptr)},
    });
    EXPECT_EQ(NT_SetDownLodKey("not the key", "new", check, path()), 1) << "the key's refusal";
    EXPECT_EQ(std::string(check, 17), std::string(17, 'x'));
    // After the refusals the key still holds the 16 bytes of FF it started with.
    EXPECT_EQ(Region("download_key"), Bytes(16, 0xFF));
}

}  // namespace
}  // namespace k5test
