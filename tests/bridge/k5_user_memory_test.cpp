// The bridge's user memory, texts, passwords and calculation area: byte and
// block requests on the wire, pieces sized by the key's own report length,
// refusals, the lock held across every piece, and memory shared with vexlan.
#include <cstring>
#include <string>

#include "memory_fixture.h"
#include "operation_fixture.h"

namespace k5test {
namespace {

// No device can be opened by this path, so a call given it returns ErrOpen only if it gets as far
// as opening the key. An ErrAddressRange in its place shows that the range was tested first.
constexpr const char* kNoKey = "/dev/hidraw-none";

// Letters a to z over and over: a text without zero bytes.
std::string Text(std::size_t length) {
    // The letter repeats with a period of 26, so index 26 is 'a' again and index 299 is 'n' (299 %
    // 26 = 13). A zero byte would end the text early, since QWriteString finds its length from the
    // C string.
    std::string text(length, 'a');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// ReadEx sends the read password and WriteEx the write password, so a test of refused passwords
// calls k5_ directly with the pair it wants. Expected pieces are address and length pairs,
// compared with the requests in the key's log.
class K5UserMemoryTest : public MemoryTest {
protected:
    // Replaces the fixture's key by one whose feature reports have that length.
    void UseKeyWithReport(std::size_t report_length) {
        // The old key goes first, and key_ is then replaced so that later uses of key_.id, such as
        // the ClearLog in ExpectWrite, reach the new key.
        sim_.Remove(key_.id);
        key_ = sim_.AddKey(K5VendorId, K5ProductId, {}, report_length);
        // Both passwords, 8 bytes each, fill 496 to 511 with the read password first. Without them
        // the new key would not hold the passwords that ReadEx and WriteEx send.
        SetMemory(kReadPasswordSlot, Concat(kReadPassword.bytes, kWritePassword.bytes));
    }

    // The arguments are ints to keep the case tables plain, and are narrowed to the 16 bits
    // QReadEx takes, so a case must stay within that range. A null path stands for the fixture's
    // key, so a null path itself cannot be tested through this helper.
    int ReadEx(unsigned char* out, int address, int length, const char* at = nullptr) const {
        return k5_.QReadEx(out, static_cast<std::int16_t>(address), static_cast<std::int16_t>(length),
                           kReadPassword.high, kReadPassword.low, at ? at : path());
    }
    // The length is passed apart from the size of data, so that refused lengths can be tried. For
    // an accepted range data must hold at least length bytes.
    int WriteEx(const Bytes& data, int address, int length, const char* at = nullptr) const {
        return k5_.QWriteEx(data.data(), static_cast<std::int16_t>(address), static_cast<std::int16_t>(length),
                            kWritePassword.high, kWritePassword.low, at ? at : path());
    }

    // A ranged write: the result, the pieces sent and the bytes in the key.
    void ExpectWrite(const PieceCase& c) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes at " << c.address);
        // SentPieces reads the whole log, so the pieces of an earlier case must be gone before
        // this one runs.
        sim_.ClearLog(key_.id);
        // Only bytes 0 to 495 are zeroed. The passwords start at 496, and clearing them would make
        // the key refuse the write that follows.
        SetMemory(0, Bytes(kReadPasswordSlot, 0));
        const Bytes data = Pattern(kReadPasswordSlot);
        EXPECT_EQ(WriteEx(data, c.address, c.length), c.result);
        EXPECT_EQ(SentPieces(), c.pieces);
        // A refused write must leave the zeros set above untouched over the whole user area, not
        // just at the address asked for.
        if (c.result != ErrNone) {
            EXPECT_EQ(Slice(Memory(), 0, kReadPasswordSlot), Bytes(kReadPasswordSlot, 0));
            return;
        }
        // The casts come after the return because a refused case may have address -1, which would
        // turn into a huge offset. For the same reason a case that expects ErrNone needs an
        // address and length of 0 or more.
        const auto at = static_cast<std::size_t>(c.address);
        const auto length = static_cast<std::size_t>(c.length);
        // The data are taken from their own start wherever they land: for 300 bytes at 100,
        // data[0] is expected in memory byte 100 and data[299] in byte 399.
        EXPECT_EQ(Slice(Memory(), at, length), Slice(data, 0, length));
    }

    // Each test uses the one global bridge object, and through a const reference, so the
    // operations called here must stay const.
    const K5& k5_ = GlobalK5;
};

TEST_F(K5UserMemoryTest, ByteCommandsOnTheWire) {
    const std::string pw = "A1A2A3A4A5A6A7A8";
    // The two addresses lie on either side of 256, and their values are complements of each other,
    // so a read that lost the ninth address bit would not return the expected byte.
    SetMemory(300, {0xC3});
    SetMemory(5, {0x3C});
    unsigned char value = 0;
    // The reads here use the write password, which opens the memory for reading as well as for
    // writing.
    ASSERT_EQ(k5_.QRead(&value, 300, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    EXPECT_EQ(value, 0xC3);
    ASSERT_EQ(k5_.QRead(&value, 5, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    EXPECT_EQ(value, 0x3C);
    // Only the low byte of the value is written.
    ASSERT_EQ(k5_.QWrite(0x15A, 300, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    EXPECT_EQ(Memory()[300], 0x5A);
    // 255 is the last address without the ninth bit. Its request starts 40 FF, while 300 (0x12C)
    // gives 60 2C: the bit 0x20 of the mode byte carries the ninth address bit, and the next byte
    // the low eight.
    ASSERT_EQ(k5_.QWrite(0x77, 255, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    EXPECT_EQ(Memory()[255], 0x77);
    // Byte 13, the password field's last, is 0: the bridge has 8 password bytes.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{
                          Report(FromHex("0210 A02C 00" + pw + "00")),
                          Report(FromHex("0210 8005 00" + pw + "00")),
                          Report(FromHex("0211 602C 5A" + pw + "00")),
                          Report(FromHex("0211 40FF 77" + pw + "00")),
                      }));
}

TEST_F(K5UserMemoryTest, ByteRefusals) {
    unsigned char value = kUntouched;
    // 496 is the first byte of the read password, so these two operations end at 495. The builder
    // CmdWriteByte reaches further, up to 511, because the passwords lie there.
    ExpectRefusedBeforeSending({
        {"QRead at 496", ErrAddressRange, k5_.QRead(&value, 496, kWritePassword.high, kWritePassword.low, path())},
        {"QWrite at 496", ErrAddressRange, k5_.QWrite(1, 496, kWritePassword.high, kWritePassword.low, path())},
    });
    // A negative address passes the operation's test and is refused by the
    // builder after the open: the key is closed again and the lock is free.
    const int descriptors = OpenDescriptors();
    EXPECT_EQ(k5_.QRead(&value, -1, kWritePassword.high, kWritePassword.low, path()), ErrAddressRange);
    EXPECT_EQ(k5_.QWrite(1, -1, kWritePassword.high, kWritePassword.low, path()), ErrAddressRange);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_TRUE(K5::AcquireDeviceLock());
    EXPECT_TRUE(Sent().empty());

    // These two do reach the key, which refuses them itself: a wrong password for the read, and
    // for the write the read password, which does not allow writing.
    EXPECT_EQ(k5_.QRead(&value, 0, kWrongPassword.high, kWrongPassword.low, path()), ErrReadRefused);
    EXPECT_EQ(k5_.QWrite(1, 0, kReadPassword.high, kReadPassword.low, path()), ErrWriteRefused);
    // A refused read must not store anything in the caller's byte, neither after the range tests
    // nor after the key's own refusal.
    EXPECT_EQ(value, kUntouched);
}

TEST_F(K5UserMemoryTest, ReadPiecesAreTheReportLessFive) {
    SetMemory(0, Pattern(kReadPasswordSlot));
    // The fixture's key has reports of 257 bytes, so a piece holds 252. Reads are cut from their
    // own start: 296 bytes at 200 go as 252 at 200 and 44 at 452. A range may end at 496 but not
    // past it, so 7 bytes at 490 are refused, while a length of 0 or less succeeds with no
    // request.
    const PieceCase cases[] = {
        {0, 496, ErrNone, {{0, 252}, {252, 244}}},
        {5, 20, ErrNone, {{5, 20}}},
        {0, 252, ErrNone, {{0, 252}}},
        {200, 296, ErrNone, {{200, 252}, {452, 44}}},
        {0, 0, ErrNone, {}},
        {0, -5, ErrNone, {}},
        {490, 7, ErrAddressRange, {}},
        {-1, 1, ErrAddressRange, {}},
    };
    for (const PieceCase& c : cases) ExpectRead(c, [&](unsigned char* out) { return ReadEx(out, c.address, c.length); });
}

// Block requests: mode and low address byte, the count, the 8 password
// bytes, then the data; request byte 13 of a read is 0.
TEST_F(K5UserMemoryTest, BlockRequestsOnTheWire) {
    Bytes out(4);
    // 300 is 0x12C, sent as 02 2C. In block requests the ninth address bit is 0x02 of the mode
    // byte, not 0x20 as in the byte requests.
    ASSERT_EQ(ReadEx(out.data(), 300, 4), ErrNone);
    // An address below 256 leaves the mode byte 0, and the data follow directly after the last
    // password byte, at request byte 13.
    ASSERT_EQ(WriteEx({0xA1, 0xB2, 0xC3}, 5, 3), ErrNone);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Report(FromHex("0212 022C 04 0102030405060708 00")),
                                          Report(FromHex("0213 0005 03 A1A2A3A4A5A6A7A8 A1B2C3"))}));
    EXPECT_EQ(Slice(Memory(), 5, 3), (Bytes{0xA1, 0xB2, 0xC3}));
}

TEST_F(K5UserMemoryTest, WritePiecesNeverCrossAMultipleOfTheirLength) {
    // A write request spends 13 bytes before its data: id, command, two address bytes, count and 8
    // password bytes. That leaves 257 - 13 = 244. A write at 100 therefore first fills up to 244
    // with 144 bytes and then sends the other 156 from there.
    const PieceCase cases[] = {
        {0, 496, ErrNone, {{0, 244}, {244, 244}, {488, 8}}},
        {100, 300, ErrNone, {{100, 144}, {244, 156}}},
        {244, 10, ErrNone, {{244, 10}}},
        {0, 0, ErrNone, {}},
        {490, 7, ErrAddressRange, {}},
        {-1, 1, ErrAddressRange, {}},
    };
    for (const PieceCase& c : cases) ExpectWrite(c);
}

// The range is tested before the report length, so only a fitting range
// reaches the key; a length of 0 or less still asks for the report length.
TEST_F(K5UserMemoryTest, ReportLengthIsAskedAfterTheRangeTest) {
    unsigned char out[8];
    const Bytes data(8, 1);
    // 490 + 7 = 497 is past 496, and that answer comes although the path leads to no key.
    EXPECT_EQ(ReadEx(out, 490, 7, kNoKey), ErrAddressRange);
    EXPECT_EQ(WriteEx(data, 490, 7, kNoKey), ErrAddressRange);
    // An empty range passes the test and the open then fails. On a key that is present the same
    // call returns ErrNone without sending a request.
    EXPECT_EQ(ReadEx(out, 0, 0, kNoKey), ErrOpen);
    EXPECT_EQ(WriteEx(data, 0, -1, kNoKey), ErrOpen);
}

TEST_F(K5UserMemoryTest, FirstFailingPieceEndsTheOperation) {
    const Bytes first = Pattern(252);
    // The scripted answers are used in order, one for each piece: status 0 with a full 252 bytes,
    // then status 1 alone, which the bridge reports as a refused read.
    sim_.ScriptAnswer(key_.id, Concat({0x00}, first));
    sim_.ScriptAnswer(key_.id, {0x01});
    Bytes out(kReadPasswordSlot, kUntouched);
    EXPECT_EQ(ReadEx(out.data(), 0, 496), ErrReadRefused);
    // What arrived before the failure stays in the caller's buffer, and the part of the failed
    // piece is left as it was. A caller that gets an error may therefore hold partly new data.
    EXPECT_EQ(Slice(out, 0, 252), first);
    EXPECT_EQ(Slice(out, 252, 244), Bytes(244, kUntouched));

    // The two read requests must leave the log, or they would be counted with the writes below.
    sim_.ClearLog(key_.id);
    sim_.ScriptAnswer(key_.id, {0x00});
    sim_.ScriptAnswer(key_.id, {0x02});
    EXPECT_EQ(WriteEx(Pattern(496), 0, 496), ErrWriteRefused);
    // The full write would take three pieces, 244, 244 and 8. Two requests show that the last was
    // not sent after the second was refused.
    EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(K5UserMemoryTest, TextWrites) {
    const std::string text = Text(300);
    // This marks the byte just after the text, which covers 0 to 299. A terminating zero sent
    // along with the text would overwrite it.
    SetMemory(300, {kUntouched});
    sim_.ClearLog(key_.id);
    EXPECT_EQ(k5_.QWriteString(text.c_str(), 0, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    EXPECT_EQ(SentPieces(), (std::vector<Piece>{{0, 244}, {244, 56}}));
    EXPECT_EQ(Slice(Memory(), 0, 300), Bytes(text.begin(), text.end()));
    EXPECT_EQ(Memory()[300], kUntouched) << "the NUL reached the key";

    // Pieces follow the text, not the memory.
    sim_.ClearLog(key_.id);
    // WriteEx would cut at 244 and send 144 bytes first. The text write sends a full 244 from
    // address 100, and the remaining 56 at 344.
    EXPECT_EQ(k5_.QWriteString(text.c_str(), 100, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    EXPECT_EQ(SentPieces(), (std::vector<Piece>{{100, 244}, {344, 56}}));

    sim_.ClearLog(key_.id);
    const std::string ten = Text(10);
    // For texts the address plus the length may be at most 495, one less than for QWriteEx: 486 +
    // 10 = 496 is refused, and 485 + 10 = 495 is accepted further down.
    EXPECT_EQ(k5_.QWriteString(ten.c_str(), 486, kWritePassword.high, kWritePassword.low, path()), ErrStringRange);
    // A null text counts as an empty one. Both succeed without a request, even at 495, where 495 +
    // 0 still meets the limit.
    EXPECT_EQ(k5_.QWriteString(nullptr, 0, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    EXPECT_EQ(k5_.QWriteString("", 495, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(k5_.QWriteString(ten.c_str(), 485, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    EXPECT_EQ(SentPieces(), (std::vector<Piece>{{485, 10}}));
}

TEST_F(K5UserMemoryTest, TextReads) {
    SetMemory(0, Pattern(kReadPasswordSlot));
    // The inner lambda runs inside ExpectRead, after the outer call has returned, so it must copy
    // address and length; references to them would dangle. The length stays an int because one
    // case passes 0x7FFFFFFF, which 16 bits could not hold.
    const auto read_string = [&](int address, int length) {
        return [=, this](unsigned char* out) {
            return k5_.QReadString(out, static_cast<std::int16_t>(address), length, kReadPassword.high,
                                   kReadPassword.low, path());
        };
    };
    // The limit is that of the text writes: 480 + 15 = 495 is read and 480 + 16 is refused. Pieces
    // are those of ReadEx, so 300 bytes go as 252 and 48.
    const PieceCase cases[] = {
        {0, 300, ErrNone, {{0, 252}, {252, 48}}},
        {480, 15, ErrNone, {{480, 15}}},
        {480, 16, ErrStringRange, {}},
        {0, -5, ErrNone, {}},
        {0, 0x7FFFFFFF, ErrStringRange, {}},
    };
    for (const PieceCase& c : cases) ExpectRead(c, read_string(c.address, c.length));

    // The report length is asked first: no key outranks a refused range.
    unsigned char out[8];
    // Both ranges here end at 496 and would give ErrStringRange on a key that is present. This
    // order is the reverse of the one in QReadEx and QWriteEx, where the range comes first.
    EXPECT_EQ(k5_.QReadString(out, 480, 16, kReadPassword.high, kReadPassword.low, kNoKey), ErrOpen);
    EXPECT_EQ(k5_.QWriteString("0123456789", 486, kWritePassword.high, kWritePassword.low, kNoKey), ErrOpen);
}

TEST_F(K5UserMemoryTest, PasswordChanges) {
    const std::string write_pw = "A1A2A3A4A5A6A7A8";
    // Each half of a password is 8 hex digits. Shorter ones get zeros on the left, so "1234"
    // becomes 00001234 and "ABCDEF0" becomes 0ABCDEF0.
    EXPECT_EQ(k5_.SetReadPassword(kWritePassword.high, kWritePassword.low, "1234", "ABCDEF0", path()), ErrNone);
    EXPECT_EQ(Slice(Memory(), 496, 8), FromHex("00001234 0ABCDEF0"));
    // A half that is too long keeps its last 8 digits, so "123456789" becomes 23456789. The old
    // write password still authorises this call, since the one before it changed only the read
    // password.
    EXPECT_EQ(k5_.SetWritePassword(kWritePassword.high, kWritePassword.low, "99999999", "123456789", path()),
              ErrNone);
    EXPECT_EQ(Slice(Memory(), 504, 8), FromHex("99999999 23456789"));
    // Both changes are ordinary block writes of 8 bytes: 496 (0x1F0) is sent as 02 F0 and 504
    // (0x1F8) as 02 F8.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Report(FromHex("0213 02F0 08" + write_pw + "00001234 0ABCDEF0")),
                                          Report(FromHex("0213 02F8 08" + write_pw + "99999999 23456789"))}));

    // The old write password no longer opens the memory; the lock is free after.
    EXPECT_EQ(k5_.SetReadPassword(kWritePassword.high, kWritePassword.low, "1", "2", path()), ErrWriteRefused);
    EXPECT_TRUE(K5::AcquireDeviceLock());
    unsigned char value = 0;
    // The password given to an operation is padded in the same way as the one stored, so the short
    // "1234" matches the 00001234 in the key.
    EXPECT_EQ(k5_.QRead(&value, 0, "1234", "0ABCDEF0", path()), ErrNone);
}

TEST_F(K5UserMemoryTest, CalculationAreaValue) {
    const std::string pw = "A1A2A3A4A5A6A7A8";
    // The value always lies at 2024 (0x7E8), which goes out as 0E E8: the high address byte 7 is
    // doubled, as 1 becomes 2 for a block at 300. Lower-case digits are accepted, and the short
    // half is padded to 00000102.
    EXPECT_EQ(k5_.SetCal(kWritePassword.high, kWritePassword.low, "0102", "fedcba98", path()), ErrNone);
    EXPECT_EQ(Slice(Region("cal_area"), 2024, 8), FromHex("00000102 FEDCBA98"));
    EXPECT_EQ(Sent(), std::vector<Bytes>{Report(FromHex("0206 0EE8 08" + pw + "00000102 FEDCBA98"))});
    EXPECT_EQ(k5_.SetCal(kReadPassword.high, kReadPassword.low, "1", "2", path()), ErrWriteRefused);
}

TEST_F(K5UserMemoryTest, BuilderRefusals) {
    unsigned char buffer[300] = {};
    // The builders take the password as 8 raw bytes, not as the two hex texts that the operations
    // above them take.
    const unsigned char* pw = kWritePassword.bytes.data();
    // The calls run while this list is built, before the helper looks at their results. Each row
    // breaks one limit: a count outside 0 to 255 for blocks or 0 to 8 for the calculation area, a
    // start that is not allowed, or a range that runs too far, such as 505 + 8 = 513 in a memory
    // of 512 bytes.
    ExpectRefusedBeforeSending({
        {"CmdReadBlock 17 at 495", ErrAddressRange, k5_.CmdReadBlock(buffer, 495, 17, pw, path())},
        {"CmdReadBlock at 496", ErrAddressRange, k5_.CmdReadBlock(buffer, 496, 1, pw, path())},
        {"CmdReadBlock 256", ErrLengthRange, k5_.CmdReadBlock(buffer, 0, 256, pw, path())},
        {"CmdReadBlock -1 bytes", ErrLengthRange, k5_.CmdReadBlock(buffer, 0, -1, pw, path())},
        {"CmdWriteBlock -1 bytes", ErrLengthRange, k5_.CmdWriteBlock(buffer, 0, -1, pw, path())},
        {"CmdWriteBlock 256", ErrLengthRange, k5_.CmdWriteBlock(buffer, 0, 256, pw, path())},
        {"CmdWriteBlock 8 at 505", ErrAddressRange, k5_.CmdWriteBlock(buffer, 505, 8, pw, path())},
        {"CmdWriteBlock at -1", ErrAddressRange, k5_.CmdWriteBlock(buffer, -1, 1, pw, path())},
        {"CmdWriteByte at 512", ErrAddressRange, k5_.CmdWriteByte(1, 512, pw, path())},
        {"CmdWriteCalArea 9", ErrLengthRange, k5_.CmdWriteCalArea(buffer, 0, 9, pw, path())},
        {"CmdWriteCalArea -1 bytes", ErrLengthRange, k5_.CmdWriteCalArea(buffer, 0, -1, pw, path())},
        {"CmdWriteCalArea 8 at 2041", ErrAddressRange, k5_.CmdWriteCalArea(buffer, 2041, 8, pw, path())},
        {"CmdWriteCalArea at -1", ErrAddressRange, k5_.CmdWriteCalArea(buffer, -1, 1, pw, path())},
        // The open comes first.
        {"CmdReadBlock 256 on no key", ErrOpen, k5_.CmdReadBlock(buffer, 0, 256, pw, kNoKey)},
    });
    // The largest of each: the address test counts the last byte written.
    EXPECT_EQ(k5_.CmdReadBlock(buffer, 495, 16, pw, path()), ErrNone);
    // Writing the password over itself reaches the end of the memory, 504 + 8 = 512, and keeps pw
    // valid for the two calls below.
    EXPECT_EQ(k5_.CmdWriteBlock(pw, 504, 8, pw, path()), ErrNone);  // the same password again
    // 2040 + 8 = 2048 is the end of the calculation area; one byte further was refused above.
    EXPECT_EQ(k5_.CmdWriteCalArea(buffer, 2040, 8, pw, path()), ErrNone);
    // This must stay the last call: byte 511 is the last byte of the write password, so once it is
    // 1 the key no longer accepts pw.
    EXPECT_EQ(k5_.CmdWriteByte(1, 511, pw, path()), ErrNone);
}

// Pieces follow the key's report: a 65-byte one carries reads of 60 and
// writes of 52; a long one at most the 255 bytes a count byte can name.
TEST_F(K5UserMemoryTest, PiecesFollowTheKeysReportLength) {
    const struct {
        std::size_t report;
        std::vector<Piece> reads, writes;
    } cases[] = {
        {65,
         {{0, 60}, {60, 60}, {120, 60}, {180, 60}, {240, 60}, {300, 60}, {360, 60}, {420, 60}, {480, 16}},
         {{0, 52}, {52, 52}, {104, 52}, {156, 52}, {208, 52}, {260, 52}, {312, 52}, {364, 52}, {416, 52},
          {468, 28}}},
        {300, {{0, 255}, {255, 241}}, {{0, 255}, {255, 241}}},
    };
    // Each case plugs a fresh key, so no memory or log carries over. The read comes first because
    // ExpectWrite zeroes the pattern it needs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        UseKeyWithReport(c.report);
        SetMemory(0, Pattern(kReadPasswordSlot));
        ExpectRead({0, 496, ErrNone, c.reads}, [&](unsigned char* out) { return ReadEx(out, 0, 496); });
        // Requests are padded to the full report length of the key, however few bytes they use. At
        // this point the log holds reads; after ExpectWrite, which clears it, the same check
        // covers writes.
        for (const Bytes& report : Sent()) EXPECT_EQ(report.size(), c.report);
        ExpectWrite({0, 496, ErrNone, c.writes});
        for (const Bytes& report : Sent()) EXPECT_EQ(report.size(), c.report);
    }
}

// A report too short to carry a piece is refused before anything is sent;
// one that carries reads but no written byte refuses writes only.
TEST_F(K5UserMemoryTest, ReportTooShortForAPiece) {
    // A read piece is the report less 5 bytes, so a report of 5 leaves 0 and one of 2 a negative
    // length. Neither could ever move the operation forward.
    for (std::size_t report : {std::size_t{2}, std::size_t{5}}) {
        SCOPED_TRACE(report);
        UseKeyWithReport(report);
        unsigned char out[16];
        EXPECT_EQ(ReadEx(out, 0, 16), ErrSend);
        EXPECT_EQ(k5_.QReadString(out, 0, 16, kReadPassword.high, kReadPassword.low, path()), ErrSend);
        EXPECT_EQ(WriteEx(Bytes(16, 1), 0, 16), ErrSend);
        EXPECT_TRUE(sim_.Log(key_.id).empty());
    }
    // 13 bytes hold a read request up to its last password byte and leave 13 - 5 = 8 for each
    // piece, so 16 bytes take two reads. A write has 13 - 13 = 0 bytes left for data.
    UseKeyWithReport(13);
    SetMemory(0, Pattern(16));
    ExpectRead({0, 16, ErrNone, {{0, 8}, {8, 8}}}, [&](unsigned char* out) { return ReadEx(out, 0, 16); });
    EXPECT_EQ(WriteEx(Bytes(16, 1), 0, 16), ErrSend);
    EXPECT_EQ(k5_.QWriteString("abc", 0, kWritePassword.high, kWritePassword.low, path()), ErrSend);
}

TEST_F(K5UserMemoryTest, PiecesShareOneHoldOfTheLock) {
    Bytes out(kReadPasswordSlot);
    const Bytes data = Pattern(kReadPasswordSlot);
    const std::string text = Text(300);
    // Each piece costs two reports, the request and its answer. QReadEx has 2 pieces and so 4
    // reports, QWriteEx 3 and 6, and both text calls 2 and 4. These counts hold for the 257-byte
    // report and change with it.
    const struct {
        const char* name;
        std::size_t reports;
        std::function<int()> call;
    } cases[] = {
        {"QReadEx", 4, [&] { return ReadEx(out.data(), 0, 496); }},
        {"QWriteEx", 6, [&] { return WriteEx(data, 0, 496); }},
        {"QReadString", 4,
         [&] { return k5_.QReadString(out.data(), 0, 300, kReadPassword.high, kReadPassword.low, path()); }},
        {"QWriteString", 4,
         [&] { return k5_.QWriteString(text.c_str(), 0, kWritePassword.high, kWritePassword.low, path()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectCallsUnbroken(sim_, key_, 10, c.reports, c.call);
    }
}

TEST_F(K5UserMemoryTest, EveryOperationWaitsForTheLock) {
    unsigned char out[16];
    const Bytes data(16, 1);
    const char* high = kWritePassword.high;
    const char* low = kWritePassword.low;
    // The password calls store the passwords that are already in the key, so the other calls keep
    // working whatever the order or number of runs. The reads made with high and low rely on the
    // write password also opening reads.
    const NamedCall calls[] = {
        {"QRead", [&] { return k5_.QRead(out, 0, high, low, path()); }},
        {"QWrite", [&] { return k5_.QWrite(1, 0, high, low, path()); }},
        {"QReadEx", [&] { return ReadEx(out, 0, 16); }},
        {"QWriteEx", [&] { return WriteEx(data, 0, 16); }},
        {"QReadString", [&] { return k5_.QReadString(out, 0, 16, high, low, path()); }},
        {"QWriteString", [&] { return k5_.QWriteString("abc", 0, high, low, path()); }},
        {"SetCal", [&] { return k5_.SetCal(high, low, "1", "2", path()); }},
        {"SetReadPassword", [&] { return k5_.SetReadPassword(high, low, kReadPassword.high, kReadPassword.low, path()); }},
        {"SetWritePassword", [&] { return k5_.SetWritePassword(high, low, high, low, path()); }},
    };
    for (const auto& c : calls) ExpectWaitsForTheLock(c);
}

// Either library reads what the other wrote.
TEST_F(K5UserMemoryTest, MemorySharedWithVexlan) {
    // The two patterns differ in their second argument, so the read after the second write cannot
    // pass on bytes left in out by the first.
    const Bytes data = Pattern(kReadPasswordSlot, 3);
    ASSERT_EQ(WriteEx(data, 0, 496), ErrNone);
    Bytes out(kReadPasswordSlot);
    // The unqualified names are the functions of vexlan; ReadEx, WriteEx and calls through k5_ go
    // to the bridge.
    ASSERT_EQ(QReadEx(out.data(), 0, 496, kReadPassword.high, kReadPassword.low, path()), ErrNone);
    EXPECT_EQ(out, data);

    const Bytes other = Pattern(kReadPasswordSlot, 5);
    ASSERT_EQ(QWriteEx(other.data(), 0, 496, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    ASSERT_EQ(ReadEx(out.data(), 0, 496), ErrNone);
    EXPECT_EQ(out, other);

    const std::string text = Text(200);
    ASSERT_EQ(QWriteString(text.c_str(), 50, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    Bytes back(200);
    ASSERT_EQ(k5_.QReadString(back.data(), 50, 200, kReadPassword.high, kReadPassword.low, path()), ErrNone);
    EXPECT_EQ(std::string(back.begin(), back.end()), text);
    // The first text took 50 to 249, so this one at 250 does not overlap it and the bytes read
    // back at 250 come from the bridge's write.
    ASSERT_EQ(k5_.QWriteString(text.c_str(), 250, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    ASSERT_EQ(QReadString(back.data(), 250, 200, kReadPassword.high, kReadPassword.low, path()), ErrNone);
    EXPECT_EQ(std::string(back.begin(), back.end()), text);

    // A password the bridge set opens the memory to vexlan.
    ASSERT_EQ(k5_.SetReadPassword(kWritePassword.high, kWritePassword.low, "CAFE", "F00D", path()), ErrNone);
    unsigned char value = 0;
    EXPECT_EQ(QRead(&value, 0, "0000CAFE", "0000F00D", path()), ErrNone);
}

// The single requests go over a key's drive; the piece operations need the
// report length of a HID key and refuse a drive.
TEST_F(K5UserMemoryTest, OperationsOverTheKeysDrive) {
    const std::string pw = "A1A2A3A4A5A6A7A8";
    const char* high = kWritePassword.high;
    const char* low = kWritePassword.low;
    unsigned char value = 0;
    unsigned char block[4] = {};
    // Over the drive byte 0 is 0 where HID has the report id 2, and the command and its fields
    // follow unchanged. The rows build on each other: QWrite puts 0x5A at 300, which QRead and
    // CmdReadBlock then fetch. All use the write password, so changing the read password midway
    // does not disturb the later rows.
    ExpectOverTheDrive(sim_, key_, {
        {"QWrite", [&](const char* d) { return k5_.QWrite(0x5A, 300, high, low, d); },
         FromHex("0011 602C 5A" + pw + "00"), 2},
        {"QRead", [&](const char* d) { return k5_.QRead(&value, 300, high, low, d); },
         FromHex("0010 A02C 00" + pw + "00"), 2},
        {"SetReadPassword", [&](const char* d) { return k5_.SetReadPassword(high, low, "1", "2", d); },
         FromHex("0013 02F0 08" + pw + "00000001 00000002 00"), 3},
        {"SetCal", [&](const char* d) { return k5_.SetCal(high, low, "3", "4", d); },
         FromHex("0006 0EE8 08" + pw + "00000003 00000004 00"), 1},
        // The block read's builder alone: 13 request bytes after byte 0, the last 0.
        {"CmdReadBlock", [&](const char* d) { return k5_.CmdReadBlock(block, 300, 4, kWritePassword.bytes.data(), d); },
         FromHex("0012 022C 04" + pw + "00"), 5},
    });
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(block[0], 0x5A);
    EXPECT_EQ(Slice(Memory(), 496, 8), FromHex("00000001 00000002"));
    EXPECT_EQ(Slice(Region("cal_area"), 2024, 8), FromHex("00000003 00000004"));

    // The requests that went over the drive are dropped, so that the empty log at the end speaks
    // for the four refused calls alone.
    sim_.ClearLog(key_.id);
    unsigned char out[16];
    // The colon in sixth place makes this a drive path for the bridge.
    const char* drive = "\\\\.\\C:";
    // The ranges are valid, so ErrSend comes from the missing report length and not from a range
    // test.
    EXPECT_EQ(k5_.QReadEx(out, 0, 16, high, low, drive), ErrSend);
    EXPECT_EQ(k5_.QWriteEx(out, 0, 16, high, low, drive), ErrSend);
    EXPECT_EQ(k5_.QReadString(out, 0, 16, high, low, drive), ErrSend);
    EXPECT_EQ(k5_.QWriteString("abc", 0, high, low, drive), ErrSend);
    EXPECT_TRUE(sim_.Log(key_.id).empty());
}

}  // namespace
}  // namespace k5test
