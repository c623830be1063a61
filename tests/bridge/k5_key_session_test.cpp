// The bridge's key session and guarded storage on the emulated key: the
// 16 key bytes of an open, the search for the key that opens, the storage
// in pieces of 232 with its passwords as texts, and the storage shared with
// vexlan both ways.
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "k5.h"
#include "named_lock.h"
#include "operation_fixture.h"
#include "memory_fixture.h"
#include "vexlan.h"

namespace k5test {
namespace {

// The emulated key's factory values.
constexpr const char* kKeyPassword = "0123456789ABCDEF";
const Password kStorageRead{"55555555", "66666666", FromHex("5555555566666666")};
const Password kStorageWrite{"77777777", "88888888", FromHex("7777777788888888")};
constexpr int kWrongStatus = 1;
constexpr int kCannotServe = 2;

// A password pair as the bridge's storage requests carry it.
Bytes PasswordTexts(const std::string& high, const std::string& low) {
    // Each half travels as its characters and a closing NUL, so two halves of eight digits take 2
    // * (8 + 1) = 18 bytes, the length the tests below cut out of a request.
    return Concat(Concat(Bytes(high.begin(), high.end()), {0}), Concat(Bytes(low.begin(), low.end()), {0}));
}

class K5KeySessionTest : public MemoryTest {
protected:
    // Reads the emulated key's own state and adds nothing to its log, so it can stand between a
    // call and a check of what was sent.
    std::uint8_t KeyOpen(int id) const { return sim_.ReadRegion(id, "key_open").at(0); }
    // Looks at the key's memory directly, without a password, so a write can be checked without
    // trusting the bridge's own read.
    Bytes Storage(std::size_t from, std::size_t count) const { return Slice(Region("eprom"), from, count); }

    // (address, count) of each storage request with that code.
    std::vector<Piece> StoragePieces(std::uint8_t command) const {
        std::vector<Piece> pieces;
        // Behind the report byte and the command come the address, low byte first, and the count:
        // E8 01 E8 in bytes 2 to 4 means 232 bytes at 0x01E8.
        for (const Bytes& request : SentWith(command)) pieces.push_back({request[2] | request[3] << 8, request[4]});
        return pieces;
    }
};

// The text is taken as hex digits, two to a byte. The cases run in order on one key, and the check
// after the loop depends on that order.
TEST_F(K5KeySessionTest, OpenSendsSixteenKeyBytesAndRefusesLongTexts) {
    struct Case {
        const char* text;
        const char* key_bytes;
        int result;
    } cases[] = {
        {kKeyPassword, "0123456789ABCDEF", ErrNone},
        {"ABC", "AB0C", kWrongStatus},  // the odd last digit a byte of its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Without this the log would still hold the request of the case before, and the comparison
        // with a single report would fail.
        sim_.ClearLog(key_.id);
        EXPECT_EQ(GlobalK5.OpenKey(c.text, path()), c.result);
        EXPECT_EQ(Sent(), std::vector<Bytes>{Report(FromHex(std::string("0287") + c.key_bytes))});
    }
    // The first case opened the key and the refused "ABC" after it did not close it again; only
    // CloseKey does.
    EXPECT_EQ(KeyOpen(key_.id), 1);
    EXPECT_EQ(GlobalK5.CloseKey(path()), ErrNone);
    EXPECT_EQ(KeyOpen(key_.id), 0);

    // Cleared so that the empty log at the end speaks for the two refusals alone. Sixteen digits
    // are the limit, and both a longer text and null are turned down before the lock is taken.
    sim_.ClearLog(key_.id);
    ExpectRunsWithoutTheLock({"17 characters", [&] { return GlobalK5.OpenKey("0123456789ABCDEF0", path()); }},
                             ErrKeyTooLong);
    ExpectRunsWithoutTheLock({"null", [&] { return GlobalK5.OpenKey(nullptr, path()); }}, ErrArgument);
    EXPECT_TRUE(Sent().empty());
}

// The index given to FindK5 counts matches, not devices. Each of the two keys has a password of
// its own, so either password has exactly one match, at index 0.
TEST_F(K5KeySessionTest, FindK5CountsOnlyTheKeysThatOpen) {
    const auto second = sim_.AddKey();
    sim_.WriteRegion(second.id, "key_password", 0, FromHex("1122334455667788"));
    char found[K5::kPathBufferSize];
    ASSERT_EQ(GlobalK5.FindK5(0, "1122334455667788", found), ErrNone);
    EXPECT_EQ(std::string(found), second.path);
    EXPECT_EQ(KeyOpen(second.id), 0);  // closed again after the search
    // The search sends an open and then a close to both keys, also to the one that refused the
    // open, so it leaves neither open.
    for (int id : {key_.id, second.id}) {
        EXPECT_EQ(Sent(id).size(), 2u);
        EXPECT_EQ(Sent(id).back(), Report(FromHex("0288")));
    }

    // Only one key opens with this password, so index 1 is past the end. The path left in the
    // buffer by the search before is replaced with an empty text.
    ASSERT_EQ(GlobalK5.FindK5(1, kKeyPassword, found), ErrOpen);
    EXPECT_EQ(found[0], '\0');
    ASSERT_EQ(GlobalK5.FindK5(0, kKeyPassword, found), ErrNone);
    EXPECT_EQ(std::string(found), key_.path);
}

// The overlong text never goes out as an open, but the close that follows it does. The caller gets
// the search's ErrOpen here, not the ErrKeyTooLong of OpenKey.
TEST_F(K5KeySessionTest, FindK5WithAnOverlongPasswordOnlyClosesEachKey) {
    const auto second = sim_.AddKey();
    char found[K5::kPathBufferSize];
    EXPECT_EQ(GlobalK5.FindK5(0, "0123456789ABCDEF0", found), ErrOpen);
    for (int id : {key_.id, second.id}) EXPECT_EQ(Sent(id), std::vector<Bytes>{Report(FromHex("0288"))});
}

// The search takes the lock step by step, so it can be lost half-way: the
// path of a key that refused the password must not be handed out then.
TEST_F(K5KeySessionTest, FindK5LeavesTheEmptyTextWhenTheLockIsLostMidSearch) {
    using namespace std::chrono_literals;
    const auto second = sim_.AddKey();
    sim_.WriteRegion(second.id, "key_password", 0, FromHex("1122334455667788"));
    const std::string directory = k5::platform::NamedLockDirectory();
    ASSERT_TRUE(K5::AcquireDeviceLock());  // makes the directory
    const struct Restore {
        const std::string& directory;
        ~Restore() { chmod(directory.c_str(), 0700); }
    } restore{directory};

    // While the first key is slow to take the open, the lock directory
    // becomes one that others may write, which refuses every later lock. The
    // margins are wide on both sides, so a loaded machine that is slow to
    // start the search still changes the directory inside the open.
    sim_.SetDelay(key_.id, 3000ms);
    char found[K5::kPathBufferSize];
    auto search = std::async(std::launch::async, [&] { return GlobalK5.FindK5(0, "1122334455667788", found); });
    std::this_thread::sleep_for(1000ms);
    ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
    const int result = search.get();
    sim_.SetDelay(key_.id, 0ms);

    EXPECT_EQ(result, ErrOpen);
    EXPECT_EQ(found[0], '\0') << "handed out: " << found;
    EXPECT_EQ(SentWith(CmdOpenKey).size(), 1u);  // the first key was tried
    EXPECT_TRUE(Sent(second.id).empty());
}

TEST_F(K5KeySessionTest, StorageGoesInPiecesOf232WithPasswordTexts) {
    const Bytes data = Pattern(500);
    ASSERT_EQ(GlobalK5.WriteEprom(data.data(), 0x0100, 500, "77777777", "88888888", path()), ErrNone);
    // 500 = 232 + 232 + 36, and the address moves on by 232 each time: 0x0100, 0x01E8, 0x02D0.
    EXPECT_EQ(StoragePieces(CmdWriteEprom), (std::vector<Piece>{{0x0100, 232}, {0x01E8, 232}, {0x02D0, 36}}));
    // The password texts start behind the 5 header bytes and the data follows them, so a full
    // piece fills 5 + 18 + 232 = 255 bytes.
    EXPECT_EQ(Slice(SentWith(CmdWriteEprom)[0], 5, 18), PasswordTexts("77777777", "88888888"));
    EXPECT_EQ(Storage(0x0100, 500), data);

    Bytes back(500);
    // The high half is given with ten digits on purpose: the request checked below carries only
    // eight of them, and the read still succeeds.
    ASSERT_EQ(GlobalK5.ReadEprom(back.data(), 0x0100, 500, "5555555555", "66666666", path()), ErrNone);
    EXPECT_EQ(back, data);
    EXPECT_EQ(Slice(SentWith(CmdReadEprom)[0], 5, 18), PasswordTexts("55555555", "66666666"));

    // A count of 0 is a success without any exchange, so the passwords are not tested by the key
    // either.
    sim_.ClearLog(key_.id);
    EXPECT_EQ(GlobalK5.WriteEprom(data.data(), 0, 0, "77777777", "88888888", path()), ErrNone);
    EXPECT_EQ(GlobalK5.ReadEprom(back.data(), 0, 0, "55555555", "66666666", path()), ErrNone);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(K5KeySessionTest, RefusedStoragePieceEndsTheReadWithItsAnswerCopied) {
    // The storage ends at 4096, so the first piece of 232 bytes just fits and the second, 68 bytes
    // at 4096, is the one the key refuses.
    sim_.WriteRegion(key_.id, "eprom", 4096 - 232, Bytes(232, 0x5A));
    Bytes out(300, kUntouched);
    EXPECT_EQ(GlobalK5.ReadEprom(out.data(), 4096 - 232, 300, "55555555", "66666666", path()), kCannotServe);
    EXPECT_EQ(Slice(out, 0, 232), Bytes(232, 0x5A));
    // These bytes are zero and no longer kUntouched: the answer is copied out before its status
    // ends the read, so a caller must not take the buffer as unchanged after a failure.
    EXPECT_EQ(Slice(out, 232, 68), Bytes(68, 0));  // the refusal carries no data

    // The read passwords do not allow a write.
    EXPECT_EQ(GlobalK5.WriteEprom(out.data(), 0, 8, "55555555", "66666666", path()), kWrongStatus);
}

TEST_F(K5KeySessionTest, StorageIsSharedWithVexlanBothWays) {
    const Bytes from_bridge = Pattern(200, 3);
    ASSERT_EQ(GlobalK5.WriteEprom(from_bridge.data(), 64, 200, "77777777", "88888888", path()), ErrNone);
    Bytes read(200);
    // The unqualified call is vexlan's and the one through GlobalK5 is the bridge's; both work on
    // the same key path.
    ASSERT_EQ(ReadEprom(read.data(), 64, 200, "55555555", "66666666", path()), ErrNone);
    EXPECT_EQ(read, from_bridge);

    // 240 bytes are more than one bridge piece, so the bridge reads back what vexlan wrote as 232
    // + 8. The write passwords serve for this read too.
    const Bytes from_vexlan = Pattern(240, 9);
    ASSERT_EQ(WriteEprom(from_vexlan.data(), 1000, 240, "77777777", "88888888", path()), ErrNone);
    Bytes back(240);
    ASSERT_EQ(GlobalK5.ReadEprom(back.data(), 1000, 240, "77777777", "88888888", path()), ErrNone);
    EXPECT_EQ(back, from_vexlan);
}

TEST_F(K5KeySessionTest, StoragePasswordsChangeBySelector) {
    // Short halves are filled with zeros on the left to eight digits and sent in lower case: "A1"
    // goes out as "000000a1". The byte behind the command selects the pair, 1 for writing and 0
    // for reading.
    ASSERT_EQ(GlobalK5.NewSetWritePassword("77777777", "88888888", "A1", "b2", path()), ErrNone);
    EXPECT_EQ(Sent().back(), Report(Concat(FromHex("028F01"), Concat(PasswordTexts("77777777", "88888888"),
                                                                      PasswordTexts("000000a1", "000000b2")))));
    // The key keeps the read pair in bytes 0 to 7 and the write pair in bytes 8 to 15, as numbers
    // and not as texts.
    EXPECT_EQ(Slice(Region("eprom_passwords"), 8, 8), FromHex("000000A1000000B2"));
    const Bytes data = Pattern(8);
    EXPECT_EQ(GlobalK5.WriteEprom(data.data(), 0, 8, "77777777", "88888888", path()), kWrongStatus);
    // Case does not matter, since "a1" and "B2" stand for the same numbers as the pair set above.
    EXPECT_EQ(GlobalK5.WriteEprom(data.data(), 0, 8, "a1", "B2", path()), ErrNone);

    ASSERT_EQ(GlobalK5.NewSetReadPassword("55555555", "66666666", "1", "2", path()), ErrNone);
    EXPECT_EQ(Sent().back()[2], 0);
    EXPECT_EQ(Slice(Region("eprom_passwords"), 0, 8), FromHex("0000000100000002"));
}

TEST_F(K5KeySessionTest, EveryOperationWaitsForTheLockAndKeepsItAcrossPieces) {
    Bytes data(500);
    // The loop over the storage calls picks entries 2 and 3 by position, so a new call belongs at
    // the end of this list.
    const NamedCall calls[] = {
        {"OpenKey", [&] { return GlobalK5.OpenKey(kKeyPassword, path()); }},
        {"CloseKey", [&] { return GlobalK5.CloseKey(path()); }},
        {"WriteEprom", [&] { return GlobalK5.WriteEprom(data.data(), 0, 500, "77777777", "88888888", path()); }},
        {"ReadEprom", [&] { return GlobalK5.ReadEprom(data.data(), 0, 500, "55555555", "66666666", path()); }},
        {"NewSetReadPassword", [&] { return GlobalK5.NewSetReadPassword("1", "2", "1", "2", path()); }},
        {"NewSetWritePassword", [&] { return GlobalK5.NewSetWritePassword("1", "2", "1", "2", path()); }},
        {"FindK5", [&] {
             char found[K5::kPathBufferSize];
             return GlobalK5.FindK5(0, kKeyPassword, found);
         }},
    };
    for (const auto& c : calls) ExpectWaitsForTheLock(c);
    for (const NamedCall& storage : {calls[2], calls[3]}) {  // three pieces each
        SCOPED_TRACE(storage.name);
        // 500 bytes make three pieces, and a piece is two reports, one out and one back: 6 for the
        // whole call.
        ExpectCallsUnbroken(sim_, key_, 5, 6, storage.call);
    }
}

// Over a key's drive each request travels as long as handed, from byte 0,
// and each answer as long as read: every builder's layout and counts.
TEST_F(K5KeySessionTest, OperationsOverTheKeysDrive) {
    const Bytes three = FromHex("AABBCC");
    Bytes out(3);
    // The calls run in this order on one key and build on each other: the read returns what the
    // write stored. 0x10140 is cut to 16 bits and lands at 0x0140. The last number is the answer's
    // length, 2 status bytes plus data, hence 5 for a read of 3.
    ExpectOverTheDrive(sim_, key_, {
        {"OpenKey", [](const char* d) { return GlobalK5.OpenKey(kKeyPassword, d); },
         FromHex("0087 0123456789ABCDEF 0000000000000000"), 2},
        {"CloseKey", [](const char* d) { return GlobalK5.CloseKey(d); }, FromHex("0088"), 2},
        {"WriteEprom",
         [&](const char* d) { return GlobalK5.WriteEprom(three.data(), 0x10140, 3, "77777777", "88888888", d); },
         FromHex("008D 4001 03 373737373737373700 383838383838383800 AABBCC"), 2},
        {"ReadEprom",
         [&](const char* d) { return GlobalK5.ReadEprom(out.data(), 0x0140, 3, "55555555", "66666666", d); },
         FromHex("008E 4001 03 353535353535353500 363636363636363600"), 5},
        {"NewSetReadPassword",
         [](const char* d) { return GlobalK5.NewSetReadPassword("55555555", "66666666", "55555555", "66666666", d); },
         FromHex("008F 00 353535353535353500 363636363636363600 353535353535353500 363636363636363600"), 2},
        {"NewSetWritePassword",
         [](const char* d) { return GlobalK5.NewSetWritePassword("77777777", "88888888", "7", "8", d); },
         FromHex("008F 01 373737373737373700 383838383838383800 303030303030303700 303030303030303800"), 2},
    });
    EXPECT_EQ(KeyOpen(key_.id), 0);
    EXPECT_EQ(out, three);
    EXPECT_EQ(Storage(0x0140, 3), three);
    EXPECT_EQ(Region("eprom_passwords"), FromHex("5555555566666666 0000000700000008"));
}

}  // namespace
}  // namespace k5test
