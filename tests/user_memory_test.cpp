// User memory: the byte and block requests, their refusals, the piece
// splitting of the password-pair forms, and the password changes.
#include <cstring>

#include "memory_fixture.h"
#include "vexlan.h"

namespace k5test {
namespace {

// The byte commands carry a 9-byte password field; the ninth byte is the
// caller's and must reach the key as given.
Bytes NineBytePassword(const Password& password) { return Concat(password.bytes, {0x99}); }

class UserMemoryTest : public MemoryTest {};

TEST_F(UserMemoryTest, ByteCommandsUseTheBankForm) {
    // Bit 8 of the address travels as 0x20 in the bank byte, whose base is 0x80 for reads and 0x40
    // for writes; the low byte follows. So 495, or 256 + 0xEF, reads as A0EF and 496 writes as
    // 60F0. Reads end at 495, while writes go on to 511 and so reach the password slots.
    struct Case {
        bool write;
        int address;
        const char* bank_and_low;
    } cases[] = {
        {false, 0, "8000"}, {false, 255, "80FF"}, {false, 256, "A000"}, {false, 495, "A0EF"},
        {true, 0, "4000"},  {true, 255, "40FF"},  {true, 256, "6000"},  {true, 496, "60F0"},
        {true, 511, "60FF"},
    };
    const Bytes password = NineBytePassword(kWritePassword);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.write ? "Write" : "Read") << " at " << c.address);
        sim_.ClearLog(key_.id);
        const auto address = static_cast<std::size_t>(c.address);
        if (c.write) {
            ASSERT_EQ(Write(0x5A, static_cast<int16_t>(c.address), password.data(), path()), ErrNone);
            EXPECT_EQ(Memory()[address], 0x5A);
        } else {
            SetMemory(address, {0xC3});
            unsigned char value = 0;
            ASSERT_EQ(Read(&value, static_cast<int16_t>(c.address), password.data(), path()), ErrNone);
            EXPECT_EQ(value, 0xC3);
        }
        ASSERT_EQ(Sent().size(), 1u);
        // A read keeps the place of the value byte and sends 00 there, so the nine password bytes
        // start at the same offset in both requests.
        const Bytes head = FromHex(std::string(c.write ? "0211" : "0210") + c.bank_and_low + (c.write ? "5A" : "00"));
        EXPECT_EQ(Sent()[0], Report(Concat(head, password)));
        // Writing a password slot changes that password: put it back.
        SetMemory(kReadPasswordSlot, Concat(kReadPassword.bytes, kWritePassword.bytes));
    }
}

TEST_F(UserMemoryTest, ByteCommandRefusalsSendNothing) {
    const Bytes password = NineBytePassword(kWritePassword);
    // Shared by the Read calls below, which run while the list is being built; the check at the
    // end therefore covers them together.
    unsigned char value = kUntouched;
    ExpectRefusedBeforeSending({
        {"Read past the user area", ErrAddressRange, Read(&value, 496, password.data(), path())},
        {"Read below 0", ErrAddressRange, Read(&value, -1, password.data(), path())},
        {"Read null value", ErrArgument, Read(nullptr, 0, password.data(), path())},
        {"Read null password", ErrArgument, Read(&value, 0, nullptr, path())},
        {"Read null path", ErrArgument, Read(&value, 0, password.data(), nullptr)},
        {"Write past the memory", ErrAddressRange, Write(1, 512, password.data(), path())},
        {"Write below 0", ErrAddressRange, Write(1, -1, password.data(), path())},
        {"Write null password", ErrArgument, Write(1, 0, nullptr, path())},
        {"Write null path", ErrArgument, Write(1, 0, password.data(), nullptr)},
    });
    EXPECT_EQ(value, kUntouched);
}

TEST_F(UserMemoryTest, KeyRefusesWrongPasswords) {
    SetMemory(0, {0x42});
    // Taken after the 0x42 is planted, so a difference found later comes from a write that got
    // through.
    const Bytes before = Memory();
    const Bytes wrong = NineBytePassword(kWrongPassword);
    const Bytes read_only = NineBytePassword(kReadPassword);
    unsigned char value = kUntouched;
    EXPECT_EQ(Read(&value, 0, wrong.data(), path()), ErrReadRefused);
    EXPECT_EQ(value, kUntouched);
    EXPECT_EQ(Write(1, 0, wrong.data(), path()), ErrWriteRefused);
    EXPECT_EQ(Write(1, 0, read_only.data(), path()), ErrWriteRefused);

    unsigned char block[4];
    std::memset(block, kUntouched, sizeof block);
    EXPECT_EQ(Q_Read(block, 0, 4, kWrongPassword.bytes.data(), path()), ErrReadRefused);
    EXPECT_EQ(Bytes(block, block + 4), Bytes(4, kUntouched));
    EXPECT_EQ(Q_Write(block, 0, 4, kWrongPassword.bytes.data(), path()), ErrWriteRefused);
    EXPECT_EQ(Q_Write(block, 0, 4, kReadPassword.bytes.data(), path()), ErrWriteRefused);
    // Six requests were sent for six refusals: the library does not judge passwords, the key does.
    EXPECT_EQ(Sent().size(), 6u);
    EXPECT_EQ(Memory(), before);

    // Reads take either password.
    EXPECT_EQ(Read(&value, 0, read_only.data(), path()), ErrNone);
    EXPECT_EQ(value, 0x42);
    EXPECT_EQ(Q_Read(block, 0, 1, kWritePassword.bytes.data(), path()), ErrNone);
    EXPECT_EQ(block[0], 0x42);
}

TEST_F(UserMemoryTest, BlockRequestLayouts) {
    SetMemory(480, Pattern(16));
    const std::string pw = "A1A2A3A4A5A6A7A8";

    unsigned char out[20];
    std::memset(out, kUntouched, sizeof out);
    // 495 + 16 = 511 is accepted, while BlockRefusalOrders shows 17 at 495 turned down. After byte
    // 495 the answer holds the first 15 bytes of the password slots.
    ASSERT_EQ(Q_Read(out, 495, 16, kWritePassword.bytes.data(), path()), ErrNone);
    EXPECT_EQ(Bytes(out, out + 16), Slice(Memory(), 495, 16));
    EXPECT_EQ(out[16], kUntouched) << "copied past the length";

    // A read of nothing is still asked of the key and copies nothing.
    std::memset(out, kUntouched, sizeof out);
    ASSERT_EQ(Q_Read(out, 0, 0, kWritePassword.bytes.data(), path()), ErrNone);
    EXPECT_EQ(out[0], kUntouched);

    const Bytes data = Pattern(8, 0x80);
    // This write comes last: 504 to 511 is the write password's own slot, so kWritePassword stops
    // being accepted afterwards.
    ASSERT_EQ(Q_Write(data.data(), 504, 8, kWritePassword.bytes.data(), path()), ErrNone);
    EXPECT_EQ(Slice(Memory(), 504, 8), data);

    ASSERT_EQ(Sent().size(), 3u);
    // Bit 8 of the address is sent as 02 in the high byte: 495 is 0x1EF and goes as 02 EF, 504 is
    // 0x1F8 and goes as 02 F8.
    EXPECT_EQ(Sent()[0], Report(FromHex("0212 02EF 10" + pw)));
    EXPECT_EQ(Sent()[1], Report(FromHex("0212 0000 00" + pw)));
    EXPECT_EQ(Sent()[2], Report(Concat(FromHex("0213 02F8 08" + pw), data)));
}

TEST_F(UserMemoryTest, LargestWriteFillsTheReport) {
    // Id, command, two address bytes, length and eight password bytes make 13, and 13 + 244 fills
    // the 257-byte report. One byte more is refused in BlockRefusalOrders.
    const Bytes data = Pattern(244);
    ASSERT_EQ(Q_Write(data.data(), 0, 244, kWritePassword.bytes.data(), path()), ErrNone);
    EXPECT_EQ(Slice(Memory(), 0, 244), data);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Slice(Sent()[0], 13, 244), data);
}

TEST_F(UserMemoryTest, BlockRefusalOrders) {
    unsigned char buffer[300] = {};
    const unsigned char* pw = kWritePassword.bytes.data();
    // Null pointers come before both range tests: a null out at 600 and a null in with length 300
    // still give ErrArgument. Q_Write may end exactly at 512, as 8 bytes at 504 do, so 505 is the
    // first start refused for that length. The pair forms QRead and QWrite both stop at 495,
    // although Write and Q_Write reach the password slots.
    ExpectRefusedBeforeSending({
        // Q_Read tests the address first, Q_Write the length.
        {"Q_Read 300 at 600", ErrAddressRange, Q_Read(buffer, 600, 300, pw, path())},
        {"Q_Write 300 at 600", ErrLengthRange, Q_Write(buffer, 600, 300, pw, path())},
        {"Q_Read 17 at 495", ErrAddressRange, Q_Read(buffer, 495, 17, pw, path())},
        {"Q_Read at -1", ErrAddressRange, Q_Read(buffer, -1, 1, pw, path())},
        {"Q_Read 256", ErrLengthRange, Q_Read(buffer, 0, 256, pw, path())},
        {"Q_Read -1 bytes", ErrLengthRange, Q_Read(buffer, 0, -1, pw, path())},
        {"Q_Write -1 bytes", ErrLengthRange, Q_Write(buffer, 0, -1, pw, path())},
        {"Q_Write 245, more than a report holds", ErrLengthRange, Q_Write(buffer, 0, 245, pw, path())},
        {"Q_Write 255", ErrLengthRange, Q_Write(buffer, 0, 255, pw, path())},
        {"Q_Write 8 at 505", ErrAddressRange, Q_Write(buffer, 505, 8, pw, path())},
        {"Q_Write at -1", ErrAddressRange, Q_Write(buffer, -1, 1, pw, path())},
        {"Q_Read null out", ErrArgument, Q_Read(nullptr, 600, 1, pw, path())},
        {"Q_Read null password", ErrArgument, Q_Read(buffer, 0, 1, nullptr, path())},
        {"Q_Read null path", ErrArgument, Q_Read(buffer, 0, 1, pw, nullptr)},
        {"Q_Write null in", ErrArgument, Q_Write(nullptr, 0, 300, pw, path())},
        {"Q_Write null password", ErrArgument, Q_Write(buffer, 0, 1, nullptr, path())},
        {"Q_Write null path", ErrArgument, Q_Write(buffer, 0, 1, pw, nullptr)},
        {"QRead at 496", ErrAddressRange, QRead(buffer, 496, kWritePassword.high, kWritePassword.low, path())},
        {"QRead at -1", ErrAddressRange, QRead(buffer, -1, kWritePassword.high, kWritePassword.low, path())},
        {"QWrite at 496", ErrAddressRange, QWrite(1, 496, kWritePassword.high, kWritePassword.low, path())},
        {"QWrite at -1", ErrAddressRange, QWrite(1, -1, kWritePassword.high, kWritePassword.low, path())},
    });
}

TEST_F(UserMemoryTest, TransferFailurePassesThrough) {
    unsigned char out[4];
    std::memset(out, kUntouched, sizeof out);
    // The exchange's own error comes back, not ErrReadRefused, which stands for a refusal the key
    // itself answered.
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::GetFails);
    EXPECT_EQ(Q_Read(out, 0, 4, kWritePassword.bytes.data(), path()), ErrReceive);
    EXPECT_EQ(Bytes(out, out + 4), Bytes(4, kUntouched));
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::SendFails);
    EXPECT_EQ(Q_Write(out, 0, 4, kWritePassword.bytes.data(), path()), ErrSend);
}

TEST_F(UserMemoryTest, SingleBytePairFormsSendOneByteBlocks) {
    // The pair forms use the block commands 12 and 13 with length 01, not the byte commands 10 and
    // 11. Address 300 is 0x12C, sent as 02 2C. The write needs the write password; the read is
    // content with the read password.
    ASSERT_EQ(QWrite(0x5A, 300, kWritePassword.high, kWritePassword.low, path()), ErrNone);
    unsigned char value = 0;
    ASSERT_EQ(QRead(&value, 300, kReadPassword.high, kReadPassword.low, path()), ErrNone);
    EXPECT_EQ(value, 0x5A);
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Sent()[0], Report(FromHex("0213 022C 01 A1A2A3A4A5A6A7A8 5A")));
    EXPECT_EQ(Sent()[1], Report(FromHex("0212 022C 01 0102030405060708")));
}

std::vector<Piece> Pieces(std::initializer_list<Piece> pieces) { return pieces; }

// count must be a multiple of piece, or the last piece would run past the range, and piece must be
// above 0 for the loop to end. EvenPieces(0, 496, 16) gives 31 pieces, the last at 480.
std::vector<Piece> EvenPieces(int address, int count, int piece) {
    std::vector<Piece> pieces;
    for (int done = 0; done < count; done += piece) pieces.push_back({address + done, piece});
    return pieces;
}

// A byte write is judged by its answer byte 1 alone; byte 0 is the key's own.
TEST_F(UserMemoryTest, ByteWriteLooksOnlyAtItsAnswerMarker) {
    const Bytes password = NineBytePassword(kWritePassword);
    // The marker has to be exactly 01: FF01 passes whatever byte 0 says, while 0102 is refused
    // though its byte 1 is not zero.
    const struct {
        const char* answer;
        int result;
    } cases[] = {{"FF01", ErrNone}, {"0001", ErrNone}, {"0000", ErrWriteRefused}, {"0102", ErrWriteRefused}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        sim_.ScriptAnswer(key_.id, FromHex(c.answer), CmdWriteByte);
        EXPECT_EQ(Write(1, 0, password.data(), path()), c.result);
    }
}

TEST_F(UserMemoryTest, ReadExReadsInPiecesOfSixteen) {
    SetMemory(0, Pattern(496));
    // The whole user area may be read: 479 + 17 = 496 passes, one byte further than QReadString
    // goes, and 490 + 7 = 497 does not. Reads are not aligned, so 16 bytes at 3 stay one piece. A
    // negative length counts as nothing to do, where QReadString refuses it.
    const PieceCase cases[] = {
        {0, 20, ErrNone, Pieces({{0, 16}, {16, 4}})},
        {0, 496, ErrNone, EvenPieces(0, 496, 16)},
        {479, 17, ErrNone, Pieces({{479, 16}, {495, 1}})},
        {3, 16, ErrNone, Pieces({{3, 16}})},
        {490, 7, ErrAddressRange, {}},
        {-1, 2, ErrAddressRange, {}},
        {0, 0, ErrNone, {}},
        {0, -5, ErrNone, {}},
    };
    for (const auto& c : cases) {
        ExpectRead(c, [&](unsigned char* out) {
            return QReadEx(out, static_cast<int16_t>(c.address), static_cast<int16_t>(c.length), kReadPassword.high,
                           kReadPassword.low, path());
        });
    }
    // Nothing to read needs neither a buffer nor a key.
    EXPECT_EQ(QReadEx(nullptr, 0, 0, nullptr, nullptr, nullptr), ErrNone);
}

TEST_F(UserMemoryTest, WriteExPiecesNeverCrossAMultipleOfEight) {
    // The first piece runs to the next multiple of eight: 20 bytes at 5 go as 3, 8, 8 and 1. Two
    // bytes at 3 end before 8 and stay whole, and 7 at 489 end exactly at 496, the limit.
    const PieceCase cases[] = {
        {5, 20, ErrNone, Pieces({{5, 3}, {8, 8}, {16, 8}, {24, 1}})},
        {16, 8, ErrNone, Pieces({{16, 8}})},
        {3, 2, ErrNone, Pieces({{3, 2}})},
        {0, 496, ErrNone, EvenPieces(0, 496, 8)},
        {489, 7, ErrNone, Pieces({{489, 7}})},
        {490, 7, ErrAddressRange, {}},
        {-1, 2, ErrAddressRange, {}},
        {0, 0, ErrNone, {}},
        {0, -5, ErrNone, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes at " << c.address);
        sim_.ClearLog(key_.id);
        // Zeroed for each row, so the comparison of the whole area also shows bytes written beside
        // the range.
        SetMemory(0, Bytes(496, 0));
        const Bytes data = Pattern(496, static_cast<std::uint8_t>(c.address));
        EXPECT_EQ(QWriteEx(data.data(), static_cast<int16_t>(c.address), static_cast<int16_t>(c.length),
                           kWritePassword.high, kWritePassword.low, path()),
                  c.result);
        EXPECT_EQ(SentPieces(), c.pieces);
        if (c.result != ErrNone) continue;
        const auto address = static_cast<std::size_t>(c.address);
        // Turns -5 into 0, so such a row expects an area still full of zeros.
        const auto length = static_cast<std::size_t>(std::max(c.length, 0));
        Bytes expected(496, 0);
        std::copy_n(data.begin(), length, expected.begin() + static_cast<std::ptrdiff_t>(address));
        EXPECT_EQ(Slice(Memory(), 0, 496), expected);
    }
}

TEST_F(UserMemoryTest, RefusedPieceEndsTheRead) {
    const Bytes first = Pattern(16, 0x40);
    // Byte 0 of a block answer is the status, 00 for accepted, with the data after it. The two
    // scripted answers are used in order, so the second piece, status 01, ends the read and the
    // last eight bytes are not asked for.
    sim_.ScriptAnswer(key_.id, Concat({0x00}, first), CmdReadBlock);
    sim_.ScriptAnswer(key_.id, {0x01}, CmdReadBlock);
    Bytes out(40, kUntouched);
    EXPECT_EQ(QReadEx(out.data(), 0, 40, kReadPassword.high, kReadPassword.low, path()), ErrReadRefused);
    EXPECT_EQ(Slice(out, 0, 16), first);
    EXPECT_EQ(Slice(out, 16, 24), Bytes(24, kUntouched));
    EXPECT_EQ(SentPieces(), Pieces({{0, 16}, {16, 16}}));
}

TEST_F(UserMemoryTest, RefusedPieceEndsTheWrite) {
    // Thirty bytes would take four pieces, 8, 8, 8 and 6. The refusal of the second ends the
    // operation, and nothing is sent to take the first one back.
    sim_.ScriptAnswer(key_.id, {0x00}, CmdWriteBlock);
    sim_.ScriptAnswer(key_.id, {0x01}, CmdWriteBlock);
    const Bytes data = Pattern(30);
    EXPECT_EQ(QWriteEx(data.data(), 0, 30, kWritePassword.high, kWritePassword.low, path()), ErrWriteRefused);
    EXPECT_EQ(SentPieces(), Pieces({{0, 8}, {8, 8}}));
}

TEST_F(UserMemoryTest, PasswordChangesTakeEffectOnTheNextExchange) {
    struct Case {
        const char* name;
        decltype(&SetReadPassword) change;
        const char* slot_low;
    } cases[] = {
        {"read password", SetReadPassword, "F0"},
        {"write password", SetWritePassword, "F8"},
    };
    const Password fresh{"0BADF00D", "12345678", FromHex("0BC78AE0252DAE34")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetMemory(kReadPasswordSlot, Concat(kReadPassword.bytes, kWritePassword.bytes));
        sim_.ClearLog(key_.id);
        // A change is an eight-byte block write into the slot, 02F0 for 496 or 02F8 for 504, made
        // under the current write password.
        ASSERT_EQ(c.change(kWritePassword.high, kWritePassword.low, fresh.high, fresh.low, path()), ErrNone);
        ASSERT_EQ(Sent().size(), 1u);
        EXPECT_EQ(Sent()[0], Report(Concat(FromHex(std::string("0213 02") + c.slot_low + "08" + "A1A2A3A4A5A6A7A8"),
                                           fresh.bytes)));
        unsigned char value = 0;
        const bool read_changed = c.change == SetReadPassword;
        const Password& old_one = read_changed ? kReadPassword : kWritePassword;
        // Reading accepts either password, so this holds whichever one was changed.
        EXPECT_EQ(QRead(&value, 0, fresh.high, fresh.low, path()), ErrNone);
        if (read_changed) {
            EXPECT_EQ(QRead(&value, 0, old_one.high, old_one.low, path()), ErrReadRefused);
        } else {
            EXPECT_EQ(QWrite(1, 0, old_one.high, old_one.low, path()), ErrWriteRefused);
            EXPECT_EQ(QWrite(1, 0, fresh.high, fresh.low, path()), ErrNone);
        }
    }
}

TEST_F(UserMemoryTest, PasswordChangeNeedsTheWritePassword) {
    // Changing the read password takes the write password too; knowing the current read password
    // is not enough. Both slots are compared, since a refused change must leave them as they were.
    EXPECT_EQ(SetReadPassword(kReadPassword.high, kReadPassword.low, "0", "0", path()), ErrWriteRefused);
    EXPECT_EQ(SetWritePassword(kWrongPassword.high, kWrongPassword.low, "0", "0", path()), ErrWriteRefused);
    EXPECT_EQ(Slice(Memory(), kReadPasswordSlot, 16), Concat(kReadPassword.bytes, kWritePassword.bytes));
}

}  // namespace
}  // namespace k5test
