// Dynamic data through the shipped library: request layouts and pieces
// against the traffic log, every form written, read back and cleared against
// the key's items, the buffers handed out, refusals, and failing pieces.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "memory_fixture.h"
#include "vexlan.h"

namespace k5test {
namespace {

// The tests compare these with what the exports return, so they also pin the rule that a nonzero
// status from the key reaches the caller unchanged.
constexpr int kNoSuchItem = 1;  // the emulated key's status words
constexpr int kCannotServe = 2;

using ItemName = std::pair<std::uint32_t, std::uint16_t>;
using Items = std::map<ItemName, Bytes>;

// Collects width bytes from position at, lowest byte first, so 02 01 reads as 0x0102. The width
// must not exceed 4, the size of the result. The checked at() makes a malformed store throw
// instead of reading outside the snapshot.
std::uint32_t LittleEndian(const Bytes& bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
    return value;
}

// The inverse of LittleEndian. Bits above the given width are dropped, so 65536 written in 2 bytes
// would come out as 0.
void AppendLittleEndian(Bytes& out, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The added 1 takes in the NUL that c_str() guarantees, because the texts are stored with it:
// "ccc" becomes 4 bytes and an empty text becomes a single zero byte.
Bytes TextBytes(const std::string& text) { return Bytes(text.c_str(), text.c_str() + text.size() + 1); }

// Signatures of the calls a table drives.
using Call = int (*)(const char* path);

// Both helpers go to the key's memory region directly and not through the exports, so a mistake
// shared by the library's writing and reading sides cannot hide itself.
class DynamicDataTest : public MemoryTest {
protected:
    // The key's store, read in its documented layout: a used-byte count, then
    // records of address (4), index (2), length (2) and the value.
    Items KeyItems() const {
        const Bytes store = Region("dy_data");
        Items items;
        // The count covers the records but not its own 4 bytes. An empty store has a count of 0,
        // which makes end 4 and skips the loop.
        const std::size_t end = 4 + LittleEndian(store, 0, 4);
        // The step depends on each record's length, so it is taken in the body. With a count of 14
        // and one 6-byte value, the length is read at 10, the value starts at 12, and the next
        // position is 18, which equals end.
        for (std::size_t at = 4; at < end;) {
            const std::size_t length = LittleEndian(store, at + 6, 2);
            items[{LittleEndian(store, at, 4), static_cast<std::uint16_t>(LittleEndian(store, at + 4, 2))}] =
                Slice(store, at + 8, length);
            at += 8 + length;
        }
        return items;
    }
    // Makes the key hold exactly these items, without any traffic.
    void SetKeyItems(const Items& items) {
        Bytes records;
        // The map yields its names sorted by address and then by index, so the records are laid
        // down in that order whatever order the test listed them in.
        for (const auto& [name, value] : items) {
            AppendLittleEndian(records, name.first, 4);
            AppendLittleEndian(records, name.second, 2);
            // The length field has 2 bytes, so a value given here may hold at most 65535 bytes.
            AppendLittleEndian(records, static_cast<std::uint32_t>(value.size()), 2);
            records.insert(records.end(), value.begin(), value.end());
        }
        Bytes store;
        // The count can be written only once all the records are built. It also bounds what
        // KeyItems reads, so bytes left in the region after the last record do not matter.
        AppendLittleEndian(store, static_cast<std::uint32_t>(records.size()), 4);
        sim_.WriteRegion(key_.id, "dy_data", 0, Concat(store, records));
        // With the log emptied here, Sent() in a test covers just the calls made after this setup.
        sim_.ClearLog(key_.id);
    }
};

TEST_F(DynamicDataTest, RequestLayoutsAndPieces) {
    // These are static so that the lambdas below can use them without a capture. A lambda that
    // captures would not convert to the plain function pointer Call.
    static const Bytes value = Pattern(300);
    static unsigned char out[300];
    static const char* const kOneText[] = {"x"};
    // Numbers travel lowest byte first. A read of 129 bytes becomes two requests that differ in
    // the last field, the offset: 0000, then 8000 for 128. The address -2 goes out as FEFFFFFF,
    // while ClearDyData sends just the low 16 bits of its address, so 0x12345678 becomes 7856.
    const struct {
        const char* name;
        Call call;
        int result;
        // An empty list means that the call must succeed or fail without any traffic.
        std::vector<const char*> sent;  // from the report id on
    } cases[] = {
        {"GetDyValue of 0 bytes", [](const char* p) { return GetDyValue(0x100, 0xFFFF, out, 0, p); }, ErrNone, {}},
        {"SetDyValue of 0 bytes", [](const char* p) { return SetDyValue(0x100, 0xFFFF, value.data(), 0, p); },
         ErrNone, {}},
        {"SubGet of 0 bytes",
         [](const char* p) { return SubGetDyDataValueByMemAddr(0x100, 0xFFFF, 5, out, 0, p); }, ErrNone,
         {"029F 00010000 FFFF 0500"}},
        {"SubSet of 0 bytes", [](const char* p) { return SubSetDyDataValueByMemAddr(0x200, 3, value.data(), 0, p); },
         ErrNone, {"02A0 00020000 0300 0000"}},
        {"GetDyValue of 129 bytes", [](const char* p) { return GetDyValue(0x100, 0xFFFF, out, 129, p); }, ErrNone,
         {"029F 00010000 FFFF 0000", "029F 00010000 FFFF 8000"}},
        {"GetDyDataSize", [](const char* p) { uint16_t size; return GetDyDataSize(-2, 0x0102, &size, p); },
         kNoSuchItem, {"029E FEFFFFFF 0201"}},
        {"ClearDyData of 0x12345678", [](const char* p) { return ClearDyData(0x12345678, p); }, ErrNone,
         {"02A1 7856"}},
        {"SetDyString of an empty text", [](const char* p) { return SetDyString(0x500, "", p); }, ErrNone,
         {"02A0 00050000 FFFF 0100 00"}},
        {"SetDyArrString of no texts", [](const char* p) { return SetDyArrString(0x600, kOneText, 0, p); }, ErrNone,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is rebuilt for each case, since some cases write or clear items and would
        // otherwise change what the next one finds.
        SetKeyItems({{{0x100, 0xFFFF}, value}});
        EXPECT_EQ(c.call(path()), c.result);
        std::vector<Bytes> expected;
        for (const char* head : c.sent) expected.push_back(Report(FromHex(head)));
        // Comparing the whole vectors checks the number and the order of the requests as well as
        // their bytes.
        EXPECT_EQ(Sent(), expected);
    }
    // The piece boundaries of a write: 128 bytes, then 1, neither with an offset.
    SetKeyItems({});
    ASSERT_EQ(SetDyValue(0x300, 0, value.data(), 129, path()), ErrNone);
    // This has to be an ASSERT, because the next lines index both entries.
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Sent()[0], Report(Concat(FromHex("02A0 00030000 0000 8000"), Slice(value, 0, 128))));
    EXPECT_EQ(Sent()[1], Report(Concat(FromHex("02A0 00030000 0000 0100"), Slice(value, 128, 1))));
    // A write request names no offset, so the key appends each piece to what the item already
    // holds. The result is right only because the item did not exist before and the pieces arrive
    // in order.
    EXPECT_EQ(KeyItems(), (Items{{{0x300, 0}, Slice(value, 0, 129)}}));

    SetKeyItems({{{0x100, 0xFFFF}, value}});
    // One byte more than is asked for, filled with a marker, so that a write past the 129th byte
    // shows.
    Bytes read(130, kUntouched);
    ASSERT_EQ(GetDyValue(0x100, 0xFFFF, read.data(), 129, path()), ErrNone);
    EXPECT_EQ(Slice(read, 0, 129), Slice(value, 0, 129));
    EXPECT_EQ(read[129], kUntouched) << "wrote past the length";
}

TEST_F(DynamicDataTest, OneReadGivesWhatOneAnswerHoldsAndZerosAfter) {
    const Bytes value = Pattern(300);
    SetKeyItems({{{0x100, 0xFFFF}, value}});
    Bytes out(301, kUntouched);
    ASSERT_EQ(SubGetDyDataValueByMemAddr(0x100, 0xFFFF, 0, out.data(), 300, path()), ErrNone);
    // One answer brings 255 of the 300 bytes asked for. The call still succeeds and sets the other
    // 45 to zero, so the caller cannot tell from the result that the value was cut; reading a
    // longer value whole takes GetDyValue's walk over offsets.
    EXPECT_EQ(Slice(out, 0, 255), Slice(value, 0, 255));
    EXPECT_EQ(Slice(out, 255, 45), Bytes(45, 0));
    EXPECT_EQ(out[300], kUntouched) << "wrote past the length";

    // Without a destination the request is still made.
    sim_.ClearLog(key_.id);
    EXPECT_EQ(SubGetDyDataValueByMemAddr(0x100, 0xFFFF, 2, nullptr, 8, path()), ErrNone);
    EXPECT_EQ(Sent(), std::vector<Bytes>{Report(FromHex("029F 00010000 FFFF 0200"))});
}

TEST_F(DynamicDataTest, EveryFormWritesReadsBackAndClears) {
    const Bytes value = Pattern(1000);
    // 1000 bytes go out as seven pieces of 128 and one of 104, which must join into a single item.
    ASSERT_EQ(SetDyValue(0x10, 7, value.data(), 1000, path()), ErrNone);
    ASSERT_EQ(SetDyString(0x11, "hello", path()), ErrNone);
    // The two numbers are multiplied into a byte length: 50 x 20 gives the same 1000 bytes as
    // above, stored as one item under index 0xFFFF.
    ASSERT_EQ(SetDyArr(0x12, value.data(), 50, 20, path()), ErrNone);
    // The empty text in the middle checks that such an element is stored as its NUL and not
    // skipped, which would shift the indexes after it.
    const char* const texts[] = {"a", "", "ccc"};
    ASSERT_EQ(SetDyArrString(0x13, texts, 3, path()), ErrNone);
    // A text array takes one item per element, under indexes 0, 1 and 2, plus a table under
    // 0xFFFF. The table has two zero bytes per element, so its length of 6 is what records the
    // count of 3.
    EXPECT_EQ(KeyItems(), (Items{
                              {{0x10, 7}, value},
                              {{0x11, 0xFFFF}, TextBytes("hello")},
                              {{0x12, 0xFFFF}, value},
                              {{0x13, 0xFFFF}, Bytes(6, 0)},
                              {{0x13, 0}, TextBytes("a")},
                              {{0x13, 1}, TextBytes("")},
                              {{0x13, 2}, TextBytes("ccc")},
                          }));

    Bytes read(1000, kUntouched);
    ASSERT_EQ(GetDyValue(0x10, 7, read.data(), 1000, path()), ErrNone);
    EXPECT_EQ(read, value);

    // The library allocates the buffer and the caller owns it, to be released with free.
    unsigned char* text = nullptr;
    ASSERT_EQ(GetDyString(0x11, &text, path()), ErrNone);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "hello");
    std::free(text);

    unsigned char* array = nullptr;
    // GetDyArr reports no length, so the caller must know it by other means; here it is the 1000
    // bytes written above.
    ASSERT_EQ(GetDyArr(0x12, &array, path()), ErrNone);
    EXPECT_EQ(Bytes(array, array + 1000), value);
    EXPECT_EQ(array[1000], 0) << "no zero byte after the data";
    std::free(array);

    // GetDyArrString is not told how many slots the caller has; it fills as many as the stored
    // table names. The fourth slot holds a recognisable address to show that it stops after three.
    char* elements[4] = {nullptr, nullptr, nullptr, reinterpret_cast<char*>(&array)};
    ASSERT_EQ(GetDyArrString(0x13, elements, path()), ErrNone);
    EXPECT_STREQ(elements[0], "a");
    EXPECT_STREQ(elements[1], "");
    EXPECT_STREQ(elements[2], "ccc");
    EXPECT_EQ(elements[3], reinterpret_cast<char*>(&array)) << "wrote past the element count";
    // The loop stops before the fourth slot, which points at a local variable and must not be
    // freed.
    for (int i = 0; i < 3; ++i) std::free(elements[i]);

    // ClearDyData takes no index. One call for 0x13 must therefore remove the table and all three
    // elements, or the store would not be empty below.
    for (int address : {0x10, 0x11, 0x12, 0x13}) ASSERT_EQ(ClearDyData(address, path()), ErrNone);
    EXPECT_TRUE(KeyItems().empty());
    uint16_t size = 7;
    EXPECT_EQ(GetDyDataSize(0x11, 0xFFFF, &size, path()), kNoSuchItem);
    EXPECT_EQ(size, 7);
    // Any non-null address will do as a marker here. A failed GetDyArr must leave the caller's
    // pointer as it was, so a caller who frees it afterwards has to set it to null first.
    unsigned char* untouched = reinterpret_cast<unsigned char*>(&size);
    EXPECT_EQ(GetDyArr(0x11, &untouched, path()), kNoSuchItem);
    EXPECT_EQ(untouched, reinterpret_cast<unsigned char*>(&size));
}

TEST_F(DynamicDataTest, HandedOutBuffersEndInAZeroByte) {
    // A value stored without a NUL still reads as a text, and an empty item
    // gives a buffer of one zero byte after the size exchange alone.
    SetKeyItems({{{0x20, 0xFFFF}, FromHex("616263")}, {{0x21, 0xFFFF}, {}}});
    unsigned char* text = nullptr;
    // The stored item is just the three letters, so the comparison below depends on the library
    // adding the terminator itself.
    ASSERT_EQ(GetDyString(0x20, &text, path()), ErrNone);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "abc");
    std::free(text);

    sim_.ClearLog(key_.id);
    unsigned char* empty = nullptr;
    ASSERT_EQ(GetDyArr(0x21, &empty, path()), ErrNone);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    std::free(empty);
    EXPECT_EQ(Sent(), std::vector<Bytes>{Report(FromHex("029E 21000000 FFFF"))});
}

// The count is the table's length halved and rounded down, so 7 bytes give 3. The table's content
// is not requested at all, which is why zeros are enough.
TEST_F(DynamicDataTest, TextArrayReadTakesItsCountFromTheTable) {
    // A table of 7 bytes names 3 elements; a fourth stored element is not read.
    SetKeyItems({{{0x30, 0xFFFF}, Bytes(7, 0)},
                 {{0x30, 0}, TextBytes("x")},
                 {{0x30, 1}, TextBytes("yy")},
                 {{0x30, 2}, TextBytes("zzz")},
                 {{0x30, 3}, TextBytes("w")}});
    // Starting from nulls lets the test see that the fourth slot was skipped, and lets the loop
    // below pass all four to free, which ignores null.
    char* elements[4] = {};
    ASSERT_EQ(GetDyArrString(0x30, elements, path()), ErrNone);
    EXPECT_STREQ(elements[2], "zzz");
    EXPECT_EQ(elements[3], nullptr);
    for (char* element : elements) std::free(element);
    EXPECT_EQ(Sent().size(), 7u);  // the table's size, then a size and a read per element
}

TEST_F(DynamicDataTest, LongestValuesFitOneItem) {
    // The product 300 x 300 is held at 65535 bytes.
    const Bytes data = Pattern(90000);
    ASSERT_EQ(SetDyArr(0x40, data.data(), 300, 300, path()), ErrNone);
    // 65535 bytes make 511 pieces of 128, which is 65408 bytes, and a last piece of 127.
    EXPECT_EQ(Sent().size(), 512u);
    EXPECT_EQ(KeyItems(), (Items{{{0x40, 0xFFFF}, Slice(data, 0, 65535)}}));
    // So is the largest product, 65535 x 65535, which no int holds.
    ASSERT_EQ(ClearDyData(0x40, path()), ErrNone);
    // The source holds 90000 bytes, far fewer than the two numbers claim, so the length must be
    // limited before any data is read from it.
    ASSERT_EQ(SetDyArr(0x42, data.data(), 65535, 65535, path()), ErrNone);
    EXPECT_EQ(KeyItems(), (Items{{{0x42, 0xFFFF}, Slice(data, 0, 65535)}}));
    // The longest text that fits: 65534 characters and the NUL (the store
    // holds one item of the longest size at a time).
    ASSERT_EQ(ClearDyData(0x42, path()), ErrNone);
    const std::string text(65534, 't');
    ASSERT_EQ(SetDyString(0x41, text.c_str(), path()), ErrNone);
    EXPECT_EQ(KeyItems(), (Items{{{0x41, 0xFFFF}, TextBytes(text)}}));

    unsigned char* read = nullptr;
    ASSERT_EQ(GetDyString(0x41, &read, path()), ErrNone);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read)), text);
    std::free(read);
}

TEST_F(DynamicDataTest, RefusalsSendNothing) {
    unsigned char buffer[300] = {};
    unsigned char* handed = nullptr;
    uint16_t size = 0;
    // With its NUL this text takes 65536 bytes, one more than an item can hold.
    const std::string too_long(65535, 'l');
    // The unusable text comes second, so the refusal must come from checking the lengths before
    // the table or the first element is sent.
    const char* const with_a_long_text[] = {"fine", too_long.c_str()};
    // The array has one entry although 32768 are announced below, so the count has to be refused
    // before the entries are looked at. At two table bytes each, 32768 elements would need 65536
    // bytes, whereas 32767 would still fit.
    const char* const many[1] = {"x"};
    // The calls run while this list is being built, before the helper is entered. The limit for a
    // single write is 247 bytes: with 9 bytes of command, address, index and length it fills 256,
    // so 248 is refused.
    ExpectRefusedBeforeSending({
        {"GetDyDataSize, null size", ErrArgument, GetDyDataSize(1, 0, nullptr, path())},
        {"GetDyDataSize, null path", ErrArgument, GetDyDataSize(1, 0, &size, nullptr)},
        {"SubGet, null path", ErrArgument, SubGetDyDataValueByMemAddr(1, 0, 0, buffer, 1, nullptr)},
        {"GetDyValue, null dst", ErrArgument, GetDyValue(1, 0, nullptr, 200, path())},
        {"GetDyArr, null out", ErrArgument, GetDyArr(1, nullptr, path())},
        {"GetDyArr, null path", ErrArgument, GetDyArr(1, &handed, nullptr)},
        {"GetDyString, null out", ErrArgument, GetDyString(1, nullptr, path())},
        {"GetDyArrString, null out", ErrArgument, GetDyArrString(1, nullptr, path())},
        {"SubSet, null src", ErrArgument, SubSetDyDataValueByMemAddr(1, 0, nullptr, 1, path())},
        {"SubSet, 248 bytes", ErrArgument, SubSetDyDataValueByMemAddr(1, 0, buffer, 248, path())},
        {"SubSet, null path", ErrArgument, SubSetDyDataValueByMemAddr(1, 0, buffer, 1, nullptr)},
        {"SetDyValue, null src", ErrArgument, SetDyValue(1, 0, nullptr, 1, path())},
        {"SetDyValue, null path", ErrArgument, SetDyValue(1, 0, buffer, 1, nullptr)},
        {"ClearDyData, null path", ErrArgument, ClearDyData(1, nullptr)},
        {"SetDyString, null text", ErrArgument, SetDyString(1, nullptr, path())},
        {"SetDyString, 65535 characters", ErrArgument, SetDyString(1, too_long.c_str(), path())},
        {"SetDyArr, null data", ErrArgument, SetDyArr(1, nullptr, 2, 2, path())},
        {"SetDyArrString, null texts", ErrArgument, SetDyArrString(1, nullptr, 1, path())},
        {"SetDyArrString, 32768 texts", ErrArgument, SetDyArrString(1, many, 32768, path())},
        {"SetDyArrString, a text of 65535 characters", ErrArgument,
         SetDyArrString(1, with_a_long_text, 2, path())},
    });
    EXPECT_EQ(handed, nullptr);
}

TEST_F(DynamicDataTest, FailingPieceEndsTheWalk) {
    const Bytes value = Pattern(300);
    const Bytes first_piece = Pattern(128, 0x40);

    // By script: the key refuses the second piece.
    sim_.ScriptAnswer(key_.id, Concat(FromHex("0000"), first_piece), CmdGetDyData);
    // The status is a signed 16-bit number, lowest byte first, so FE FF is -2.
    sim_.ScriptAnswer(key_.id, FromHex("FEFF"), CmdGetDyData);
    Bytes out(300, kUntouched);
    EXPECT_EQ(GetDyValue(0x50, 0, out.data(), 300, path()), -2);
    // 300 bytes would take three requests, of 128, 128 and 44; the third must not be sent after
    // the second fails.
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Slice(out, 0, 128), first_piece);
    // Data from the pieces before the failure stays in the caller's buffer, and everything from
    // the failing piece on is left alone.
    EXPECT_EQ(Slice(out, 128, 172), Bytes(172, kUntouched));

    SetKeyItems({});
    sim_.ScriptAnswer(key_.id, FromHex("0000"), CmdSetDyData);
    sim_.ScriptAnswer(key_.id, FromHex("0500"), CmdSetDyData);
    EXPECT_EQ(SetDyValue(0x50, 0, value.data(), 300, path()), 5);
    EXPECT_EQ(Sent().size(), 2u);

    // By the key itself: the second piece would take the item past 65535
    // bytes, or a read's second offset lies past the item's end.
    SetKeyItems({{{0x51, 0}, Pattern(65535 - 200)}, {{0x52, 0}, Pattern(100)}});
    // The item starts at 65335 bytes. The first piece brings it to 65463, but the second would
    // make it 65591, which the key refuses.
    EXPECT_EQ(SetDyValue(0x51, 0, value.data(), 300, path()), kCannotServe);
    EXPECT_EQ(Sent().size(), 2u);
    // A failed write is not rolled back: the piece already accepted remains part of the item.
    EXPECT_EQ(KeyItems().at({0x51, 0}).size(), 65535u - 200 + 128);
    sim_.ClearLog(key_.id);
    std::fill(out.begin(), out.end(), kUntouched);
    EXPECT_EQ(GetDyValue(0x52, 0, out.data(), 300, path()), kCannotServe);
    EXPECT_EQ(Sent().size(), 2u);
    // The first read asks for 128 bytes of a 100-byte item and succeeds, with 28 zeros after the
    // data. Only the second read, at offset 128, is refused.
    EXPECT_EQ(Slice(out, 0, 128), Concat(Pattern(100), Bytes(28, 0)));
    EXPECT_EQ(Slice(out, 128, 172), Bytes(172, kUntouched));

    // By fault: the walk's first exchange fails and nothing follows it.
    SetKeyItems({});
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::SendFails);
    EXPECT_EQ(SetDyValue(0x53, 0, value.data(), 300, path()), ErrSend);
    // A failed send leaves no entry in the log, whereas the failed receive below leaves one,
    // because its request did go out.
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(KeyItems().empty());
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::GetFails);
    unsigned char* handed = nullptr;
    // GetDyArr begins by asking for the size. That exchange fails here, so the caller's pointer
    // stays null.
    EXPECT_EQ(GetDyArr(0x53, &handed, path()), ErrReceive);
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(handed, nullptr);
}

TEST_F(DynamicDataTest, TextArrayFailureKeepsTheElementsHandedOver) {
    SetKeyItems({{{0x60, 0xFFFF}, Bytes(4, 0)}, {{0x60, 0}, TextBytes("a")}, {{0x60, 1}, TextBytes("bb")}});
    // The script applies to the read command alone, so the size requests are still answered from
    // the items above. This answer carries "a" and its NUL for the first element.
    sim_.ScriptAnswer(key_.id, FromHex("0000 6100"), CmdGetDyData);
    sim_.ScriptAnswer(key_.id, FromHex("0700"), CmdGetDyData);
    char sentinel = 0;
    char* elements[2] = {nullptr, &sentinel};
    EXPECT_EQ(GetDyArrString(0x60, elements, path()), 7);
    EXPECT_STREQ(elements[0], "a");
    // The slot of the failing element is not touched. A caller that starts with null slots can
    // therefore free all of them after a failure.
    EXPECT_EQ(elements[1], &sentinel);
    // The first element was handed over before the failure and still belongs to the caller,
    // despite the error result.
    std::free(elements[0]);

    // A text array whose second element is missing fails there, after the
    // table and the first element are written.
    SetKeyItems({});
    const char* const texts[] = {"first", nullptr, "third"};
    EXPECT_EQ(SetDyArrString(0x61, texts, 3, path()), ErrArgument);
    // The table is written first, so it already announces three elements while only the first is
    // stored. The third is not attempted.
    EXPECT_EQ(KeyItems(), (Items{{{0x61, 0xFFFF}, Bytes(6, 0)}, {{0x61, 0}, TextBytes("first")}}));
}

}  // namespace
}  // namespace k5test
