// Texts in user memory: the pieces follow the text, no NUL reaches the key,
// and a text operation stops one byte short of the user area's end.
#include <cstring>
#include <string>

#include "memory_fixture.h"
#include "vexlan.h"

namespace k5test {
namespace {

class TextStorageTest : public MemoryTest {
protected:
    void SetUp() override {
        MemoryTest::SetUp();
        // Filled with kUntouched, so a byte that a write did not reach can be told from one it
        // did.
        SetMemory(0, Bytes(496, kUntouched));
    }
};

struct WriteCase {
    const char* text;
    int address;
    int result;
    std::vector<Piece> pieces;
};

TEST_F(TextStorageTest, WritePiecesFollowTheText) {
    // Pieces are cut in eights from the start address, so 10 bytes at 5 go as 5 to 12 and 13 to
    // 14, where QWriteEx would end the first at 8. 485 + 10 = 495 passes, while 486 + 10 = 496 is
    // refused. The empty text succeeds even at 600, with nothing sent.
    const WriteCase cases[] = {
        {"0123456789", 0, ErrNone, {{0, 8}, {8, 2}}},
        {"0123456789", 5, ErrNone, {{5, 8}, {13, 2}}},  // the first piece crosses address 8
        {"0123456789", 485, ErrNone, {{485, 8}, {493, 2}}},
        {"01234567", 100, ErrNone, {{100, 8}}},
        {"0123456789", 486, ErrStringRange, {}},
        {"", 600, ErrNone, {}},
        {"abc", -1, ErrAddressRange, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" at " << c.address);
        sim_.ClearLog(key_.id);
        SetMemory(0, Bytes(496, kUntouched));
        EXPECT_EQ(QWriteString(c.text, static_cast<int16_t>(c.address), kWritePassword.high, kWritePassword.low,
                               path()),
                  c.result);
        EXPECT_EQ(SentPieces(), c.pieces);
        // Rows that wrote nothing have no range to compare, and -1 cast to size_t would be a huge
        // index.
        if (c.result != ErrNone || c.pieces.empty()) continue;
        const std::size_t length = std::strlen(c.text);
        const auto address = static_cast<std::size_t>(c.address);
        EXPECT_EQ(Slice(Memory(), address, length), Bytes(c.text, c.text + length));
        EXPECT_EQ(Memory()[address + length], kUntouched) << "the NUL reached the key";
    }
}

TEST_F(TextStorageTest, WriteRequestCarriesTheTextBytes) {
    ASSERT_EQ(QWriteString("Hello, key", 5, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    ASSERT_EQ(Sent().size(), 2u);
    // After report id 02 and command 13 come the address, the length, eight password bytes and the
    // text. The second request moves on to 5 + 8 = 13, or 000D, with the two letters left over.
    EXPECT_EQ(Sent()[0], Report(FromHex("0213 0005 08 A1A2A3A4A5A6A7A8 48656C6C6F2C206B")));
    EXPECT_EQ(Sent()[1], Report(FromHex("0213 000D 02 A1A2A3A4A5A6A7A8 6579")));
}

TEST_F(TextStorageTest, NullTextIsRefused) {
    ExpectRefusedBeforeSending(
        {{"null text", ErrArgument, QWriteString(nullptr, 0, kWritePassword.high, kWritePassword.low, path())}});
}

TEST_F(TextStorageTest, ReadPiecesOfSixteen) {
    SetMemory(0, Pattern(496));
    // The limit is the one for writing: 480 + 15 = 495 passes, 480 + 16 does not. The last sum, 1
    // + 0x7FFFFFFF, does not fit an int and must still be refused, and -16 is refused though its
    // range would end at 4.
    const PieceCase cases[] = {
        {0, 40, ErrNone, {{0, 16}, {16, 16}, {32, 8}}},
        {480, 15, ErrNone, {{480, 15}}},
        {448, 32, ErrNone, {{448, 16}, {464, 16}}},
        {480, 16, ErrStringRange, {}},
        {0, -1, ErrStringRange, {}},
        {0, 0, ErrNone, {}},
        {600, 0, ErrNone, {}},
        {-16, 20, ErrAddressRange, {}},
        {1, 0x7FFFFFFF, ErrStringRange, {}},
    };
    for (const auto& c : cases) {
        ExpectRead(c, [&](unsigned char* out) {
            return QReadString(out, static_cast<int16_t>(c.address), c.length, kReadPassword.high, kReadPassword.low,
                               path());
        });
    }
}

TEST_F(TextStorageTest, TextReadsBackAsWritten) {
    // These 39 bytes go out as five pieces of at most eight and come back as three: 16, 16 and 7.
    const std::string text = "a text longer than one piece of sixteen";
    ASSERT_EQ(QWriteString(text.c_str(), 200, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    std::string back(text.size(), '\0');
    ASSERT_EQ(QReadString(reinterpret_cast<unsigned char*>(back.data()), 200, static_cast<int>(text.size()),
                          kReadPassword.high, kReadPassword.low, path()),
              ErrNone);
    EXPECT_EQ(back, text);
}

TEST_F(TextStorageTest, FailingPieceEndsTheOperation) {
    // The scripted answer accepts the first piece although the read password may not write. The
    // second meets the key's own check and is refused, so the last four characters are not sent.
    sim_.ScriptAnswer(key_.id, {0x00}, CmdWriteBlock);
    EXPECT_EQ(QWriteString("0123456789ABCDEFGHIJ", 0, kReadPassword.high, kReadPassword.low, path()),
              ErrWriteRefused);
    EXPECT_EQ(SentPieces(), (std::vector<Piece>{{0, 8}, {8, 8}}));

    sim_.ClearLog(key_.id);
    sim_.ScriptAnswer(key_.id, Concat({0x00}, Pattern(16)), CmdReadBlock);
    Bytes out(40, kUntouched);
    EXPECT_EQ(QReadString(out.data(), 0, 40, kWrongPassword.high, kWrongPassword.low, path()), ErrReadRefused);
    // The piece read before the refusal stays in the caller's buffer.
    EXPECT_EQ(Slice(out, 0, 16), Pattern(16));
    EXPECT_EQ(Slice(out, 16, 24), Bytes(24, kUntouched));
    EXPECT_EQ(SentPieces(), (std::vector<Piece>{{0, 16}, {16, 16}}));
}

}  // namespace
}  // namespace k5test
