// The program family on its own: the rules that the kit's libraries never
// reach with well-formed requests (pieces as the Java bridge sends them,
// refusals of requests that run past the report, the download size check),
// driven as the hidraw node drives the key. TEA is checked against
// Crypto++.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "family_host.h"
#include "k5_protocol.h"
#include "model/emulated_key.h"
#include "model/families/families.h"
#include "model_exchange.h"
#include "tea_reference.h"

namespace k5sim {
namespace {

class ProgramTest : public ::testing::Test {
protected:
    static std::shared_ptr<const CommandTable> Commands() {
        auto table = std::make_shared<CommandTable>();
        RegisterProgramCommands(*table);
        return table;
    }

    Bytes Exchange(std::uint8_t command, const Bytes& args, std::size_t read = 2, std::size_t size = ReportSize) {
        return k5sim::Exchange(key_, command, args, read, size);
    }

    Bytes Status(std::uint16_t status) { return {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(status >> 8)}; }

    void WriteParams(const Bytes& block, std::size_t piece) {
        for (std::size_t at = 0; at < block.size(); at += piece) {
            const std::size_t n = std::min(piece, block.size() - at);
            Bytes args{static_cast<std::uint8_t>(n)};
            args.insert(args.end(), block.begin() + static_cast<std::ptrdiff_t>(at),
                        block.begin() + static_cast<std::ptrdiff_t>(at + n));
            ASSERT_EQ(Exchange(CmdSetApiParam, args), Status(0));
        }
    }

    // Reads pieces as the Java bridge does: length byte 0 is a full piece of
    // 251 with more to follow, any other length the last piece.
    Bytes ReadParamsAsTheBridge(int* exchanges) {
        Bytes block;
        *exchanges = 0;
        for (;;) {
            const Bytes answer = Exchange(CmdGetApiParam, {}, 255);
            ++*exchanges;
            EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 2), Status(0));
            const std::size_t m = answer[2] == 0 ? 251 : answer[2];
            block.insert(block.end(), answer.begin() + 3, answer.begin() + 3 + static_cast<std::ptrdiff_t>(m));
            if (answer[2] != 0 || *exchanges > 10) return block;
        }
    }

    EmulatedKey key_{Commands(), 1, 0};
};

TEST_F(ProgramTest, EncipheredPiecesArriveDecipheredWholeBlockByBlock) {
    const Bytes plain = Pattern(21, 0x40);
    const Bytes piece = k5test::Enciphered(plain, k5test::DownLoadKeyOf(""));
    ASSERT_EQ(Exchange(CmdStartDownLoad, {7}), Status(0));
    ASSERT_EQ(Exchange(CmdDownLoadData, Concat({21}, piece)), Status(0));
    EXPECT_EQ(key_.ReadRegion("program_image"), plain);
    EXPECT_EQ(key_.ReadRegion("download_state"), (Bytes{1, 1}));
}

TEST_F(ProgramTest, DownloadKeyChangeAnswersTheNewKeysCheckValue) {
    const Bytes old_key(16, 0xFF);
    const Bytes new_key = Pattern(16, 0x21);
    EXPECT_EQ(Exchange(CmdSetDownLoadKey, Concat(Pattern(16, 0), new_key)), Status(1)) << "wrong old key";
    EXPECT_EQ(key_.ReadRegion("download_key"), old_key);

    k5test::Key key;
    std::copy(new_key.begin(), new_key.end(), key.begin());
    const auto check = k5test::ReferenceEncipher({}, key);
    EXPECT_EQ(Exchange(CmdSetDownLoadKey, Concat(old_key, new_key), 10), Concat(Status(0), Bytes(check.begin(), check.end())));
    EXPECT_EQ(key_.ReadRegion("download_key"), new_key);
}

// Each request announces more bytes than its report holds by one.
TEST_F(ProgramTest, FieldsPastTheReportAreRefused) {
    struct Case {
        const char* name;
        std::uint8_t command;
        Bytes args;
        std::size_t size;
    } cases[] = {
        {"piece of 255", CmdDownLoadData, Concat({255}, Pattern(254, 1)), ReportSize},
        {"piece of 30 in a report of 32", CmdDownLoadData, Concat({30}, Pattern(29, 1)), 32},
        {"variables 252", CmdSetVar, Concat({0, 0, 252, 0}, Pattern(251, 1)), ReportSize},
        {"parameters 255", CmdSetApiParam, Concat({255}, Pattern(254, 1)), ReportSize},
        {"name without its NUL", CmdRunFun, Bytes(255, 'f'), ReportSize},
        {"download keys in a report of 33", CmdSetDownLoadKey, Concat(Bytes(16, 0xFF), Pattern(16, 1)), 33},
    };
    ASSERT_EQ(Exchange(CmdStartDownLoad, {0}), Status(0));
    for (const auto& c : cases) EXPECT_EQ(Exchange(c.command, c.args, 2, c.size), Status(2)) << c.name;
    EXPECT_TRUE(key_.ReadRegion("program_image").empty());
    EXPECT_TRUE(key_.ReadRegion("api_params").empty());
    EXPECT_EQ(key_.ReadRegion("variables"), Bytes(0x10000, 0));
    EXPECT_EQ(key_.ReadRegion("download_key"), Bytes(16, 0xFF));
}

TEST_F(ProgramTest, DownloadNeedsAStartAndFitsSixtyFourKiB) {
    EXPECT_EQ(Exchange(CmdDownLoadData, Concat({4}, Pattern(4, 1))), Status(3)) << "no start yet";
    EXPECT_EQ(Exchange(CmdSetDownLoadSize, {0, 0, 0}), Status(3)) << "no start yet";
    ASSERT_EQ(Exchange(CmdStartDownLoad, {0}), Status(0));
    const Bytes piece = Concat({252}, Pattern(252, 1));
    for (int i = 0; i < 260; ++i) ASSERT_EQ(Exchange(CmdDownLoadData, piece), Status(0)) << i;
    EXPECT_EQ(Exchange(CmdDownLoadData, piece), Status(4));
    EXPECT_EQ(key_.ReadRegion("program_image").size(), 260u * 252);
}

// After a file download the bridge sends the file's length modulo 65536.
TEST_F(ProgramTest, DownloadSizeMustMatchTheImage) {
    ASSERT_EQ(Exchange(CmdStartDownLoad, {0}), Status(0));
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Exchange(CmdDownLoadData, Concat({200}, Pattern(200, 1))), Status(0));
    EXPECT_EQ(Exchange(CmdSetDownLoadSize, {0x90, 0x01, 0}), Status(0));
    EXPECT_EQ(Exchange(CmdSetDownLoadSize, {0x91, 0x01, 0}), Status(9));
}

TEST_F(ProgramTest, ParametersReadBackAsTheBridgeWritesAndReadsThem) {
    struct Case {
        std::size_t length;
        int exchanges;
    } cases[] = {{7, 1}, {251, 1}, {252, 1}, {253, 2}, {502, 2}, {503, 2}, {504, 3}, {1004, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes");
        const Bytes block = Pattern(c.length, static_cast<std::uint8_t>(c.length));
        WriteParams(block, 251);
        EXPECT_EQ(key_.ReadRegion("api_params"), block);
        int exchanges = 0;
        EXPECT_EQ(ReadParamsAsTheBridge(&exchanges), block);
        EXPECT_EQ(exchanges, c.exchanges);
        EXPECT_EQ(ReadParamsAsTheBridge(&exchanges), block) << "a second read starts over";
    }
}

// A full piece leaves the block open; a read or a shorter piece closes it,
// so the next write starts a block of its own.
TEST_F(ProgramTest, ParameterWritesAppendOnlyAfterAFullPiece) {
    const Bytes full = Pattern(251, 1);
    WriteParams(full, 251);
    WriteParams(Pattern(9, 2), 251);
    EXPECT_EQ(key_.ReadRegion("api_params"), Concat(full, Pattern(9, 2)));
    WriteParams(Pattern(5, 3), 251);
    EXPECT_EQ(key_.ReadRegion("api_params"), Pattern(5, 3));

    WriteParams(full, 251);
    Exchange(CmdGetApiParam, {}, 255);
    WriteParams(Pattern(4, 4), 251);
    EXPECT_EQ(key_.ReadRegion("api_params"), Pattern(4, 4));

    EXPECT_EQ(Exchange(CmdSetApiParam, {0}), Status(0));
    EXPECT_EQ(Exchange(CmdGetApiParam, {}), Status(7)) << "an empty block is refused, never length 0";
    EXPECT_EQ(Exchange(CmdGetApiParam, {}), Status(7));
}

TEST_F(ProgramTest, ParameterBlockHoldsOneKiB) {
    WriteParams(Pattern(251 * 4, 1), 251);
    EXPECT_EQ(Exchange(CmdSetApiParam, Concat({21}, Pattern(21, 1))), Status(8));
    EXPECT_EQ(key_.ReadRegion("api_params").size(), 251u * 4);
}

}  // namespace
}  // namespace k5sim
