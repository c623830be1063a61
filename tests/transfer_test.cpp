// The single exchange and key discovery, through the shipped libvexlan.so
// against emulated keys.
#include <fcntl.h>
#include <hidapi.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "hidapi_additions.h"
#include "sim_fixture.h"
#include "vexlan.h"

namespace k5test {
namespace {

constexpr std::uint8_t kUntouched = 0xEE;

// Byte 0 is the slot for the report id, which the library fills in itself, so length counts the
// bytes after it: Request(5) is 00 01 02 03 04 05. Values wrap after 255.
Bytes Request(std::size_t length) {
    Bytes request(length + 1, 0);
    for (std::size_t i = 1; i < request.size(); ++i) request[i] = static_cast<std::uint8_t>(i);
    return request;
}

class TransferTest : public SimTest {};

struct ExchangeShape {
    const char* name;
    // in counts request bytes after the id slot, out the answer bytes asked for, and size the
    // whole report with its id.
    int in, out, size;
    std::size_t sent_length;  // 0: nothing sent
    bool fetched;
    int answer_copied;  // ans bytes written from the answer
};

TEST_F(TransferTest, ExchangeShapes) {
    // A report that is sent has size bytes however large in is: 5 bytes are padded with zeros to
    // 257, and of 300 the last 44 are dropped. The answer copy is the smaller of out and size, so
    // 300 yields 257 and a two-byte report yields 2. With in 0 nothing is sent, with out 0 nothing
    // is fetched.
    const ExchangeShape shapes[] = {
        {"register read", 0, 4, 257, 0, true, 4},
        {"write without answer", 1, 0, 257, 257, false, 0},
        {"request cut to the report", 300, 0, 257, 257, false, 0},
        {"answer cut to the report", 5, 300, 257, 257, true, 257},
        {"two-byte report", 5, 4, 2, 2, true, 2},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        sim_.ClearLog(key_.id);
        Bytes answer(257);
        for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(0x80 + i);
        if (shape.in > 0) {
            sim_.ScriptAnswer(key_.id, answer);
        } else {
            // With no request the get is the key's data-register read.
            sim_.WriteRegion(key_.id, "data_register", 0, Bytes(answer.begin(), answer.begin() + 4));
        }
        Bytes request = Request(static_cast<std::size_t>(std::max(shape.in, 0)));
        Bytes ans(400, kUntouched);

        ASSERT_EQ(Hanldetransfe(path(), request.data(), shape.in, ans.data(), shape.out, shape.size), ErrNone);

        auto sent = Sent();
        if (shape.sent_length == 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            Bytes expected(shape.sent_length, 0);
            expected[0] = ReportIdRequest;
            // Two bounds: the report's end for the 300-byte request, the request's end for the
            // five-byte one. Whatever lies beyond stays zero, and byte 0 is the id, not
            // request[0].
            for (std::size_t i = 1; i < shape.sent_length && i <= static_cast<std::size_t>(shape.in); ++i) {
                expected[i] = request[i];
            }
            EXPECT_EQ(sent[0], expected);
        }
        EXPECT_EQ(Fetched().size(), shape.fetched ? 1u : 0u);
        for (int i = 0; i < 400; ++i) {
            std::uint8_t want = i < shape.answer_copied ? answer[static_cast<std::size_t>(i)] : kUntouched;
            ASSERT_EQ(ans[static_cast<std::size_t>(i)], want) << "ans byte " << i;
        }
    }
}

// A report of the id alone is built and handed to the node, but hidraw
// refuses reports shorter than two bytes, as the emulated node does.
TEST_F(TransferTest, ReportOfTheIdAloneIsRefusedByHidraw) {
    Bytes request = Request(1);
    Bytes ans(4, kUntouched);
    EXPECT_EQ(Hanldetransfe(path(), request.data(), 1, ans.data(), 4, 1), ErrSend);
    // A null request passes when in is 0, since there is nothing to send; the get then fails on
    // the same one-byte length.
    EXPECT_EQ(Hanldetransfe(path(), nullptr, 0, ans.data(), 4, 1), ErrReceive);
    EXPECT_EQ(ans, Bytes(4, kUntouched));
}

TEST_F(TransferTest, RefusedBeforeAnythingIsSent) {
    Bytes request = Request(5);
    Bytes ans(8, kUntouched);
    // 0xC0 cannot occur in valid UTF-8. The string is a named variable because the table keeps its
    // c_str() pointer.
    const std::string not_utf8 = "/dev/hidraw\xC0\xAF";
    // Path and size trouble both come back as ErrOpen; ErrArgument is for the null request, since
    // the calls below pass in as 5.
    struct Case {
        const char* name;
        const char* path;
        const unsigned char* req;
        int size;
        int result;
    } cases[] = {
        {"null path", nullptr, request.data(), 257, ErrOpen},
        {"size 0", path(), request.data(), 0, ErrOpen},
        {"negative size", path(), request.data(), -1, ErrOpen},
        {"path not UTF-8", not_utf8.c_str(), request.data(), 257, ErrOpen},
        {"empty path", "", request.data(), 257, ErrOpen},
        {"no such device", "/dev/hidraw999", request.data(), 257, ErrOpen},
        {"null request", path(), nullptr, 257, ErrArgument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hanldetransfe(c.path, c.req, 5, ans.data(), 4, c.size), c.result);
        EXPECT_EQ(ans, Bytes(8, kUntouched));
    }
    // The log is not cleared between rows, so this one look covers all seven.
    EXPECT_TRUE(sim_.Log(key_.id).empty());
}

// hidapi's open, handed a file that opens but is no hidraw node, uses the
// device object it has just freed. Such files must never get that far: inotify
// on their directory shows whether anything opened them.
TEST_F(TransferTest, PathsTheDeviceListLacksAreNeverOpened) {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char directory[] = "/tmp/k5-not-hid-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string regular = std::string(directory) + "/regular";
    const std::string fifo = std::string(directory) + "/fifo";
    // Created before the watch exists; otherwise this open would itself raise an IN_OPEN event.
    close(open(regular.c_str(), O_CREAT | O_WRONLY, 0600));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Without IN_NONBLOCK the read below would wait for ever when no event came, which is the
    // outcome the test wants.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, directory, IN_OPEN), 0);

    Bytes request = Request(5);
    // /dev/null lies outside the watched directory, so for it the result and the untouched buffer
    // are the evidence.
    for (const std::string& not_hid : {regular, fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(not_hid);
        Bytes ans(4, kUntouched);
        EXPECT_EQ(Hanldetransfe(not_hid.c_str(), request.data(), 5, ans.data(), 4, 257), ErrOpen);
        EXPECT_EQ(ans, Bytes(4, kUntouched));
    }
    alignas(inotify_event) char events[4096];
    // With no event queued read gives -1; an event would give a positive byte count.
    EXPECT_LT(read(watch, events, sizeof events), 0) << "a path outside the device list was opened";
    close(watch);
    unlink(regular.c_str());
    unlink(fifo.c_str());
    rmdir(directory);
    // Looked at before the closing exchange, which puts entries of its own in the log.
    EXPECT_TRUE(sim_.Log(key_.id).empty());
    EXPECT_EQ(Hanldetransfe(path(), request.data(), 5, nullptr, 0, 257), ErrNone);
}

// hidraw names a report's length in 14 bits: a larger report opens the key as
// usual and fails the step that would carry it, or nothing when there is none.
TEST_F(TransferTest, ReportsHidrawCannotCarryFailTheirOwnStep) {
    // 16384 is 2 to the 14th, the first length that does not fit. With a request the send fails;
    // with in 0 the get is the first step to carry the report and fails instead.
    struct Case {
        const char* name;
        int in, out, size;
        int result;
    } cases[] = {
        {"request", 5, 4, 16384, ErrSend},
        {"request of the largest size", 5, 4, INT_MAX, ErrSend},
        {"answer only", 0, 4, 1 << 20, ErrReceive},
        {"nothing to send or read", 0, 0, 16384, ErrNone},
    };
    Bytes request = Request(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes ans(8, kUntouched);
        EXPECT_EQ(Hanldetransfe(path(), request.data(), c.in, ans.data(), c.out, c.size), c.result);
        EXPECT_EQ(ans, Bytes(8, kUntouched));
        EXPECT_EQ(Hanldetransfe("/dev/hidraw999", request.data(), c.in, ans.data(), c.out, c.size), ErrOpen)
            << "the open comes first";
    }
    EXPECT_TRUE(sim_.Log(key_.id).empty());

    Bytes ans(4, kUntouched);
    // 16383 is the largest 14-bit value and goes through whole, padding included.
    ASSERT_EQ(Hanldetransfe(path(), request.data(), 5, ans.data(), 4, 16383), ErrNone);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].size(), 16383u);
}

TEST_F(TransferTest, UnpluggedKeyCannotBeOpened) {
    std::string unplugged = key_.path;
    sim_.Remove(key_.id);
    Bytes request = Request(5);
    EXPECT_EQ(Hanldetransfe(unplugged.c_str(), request.data(), 5, nullptr, 0, 257), ErrOpen);
}

TEST_F(TransferTest, DeviceFaults) {
    using Fault = k5sim::SimClient::Fault;
    struct Case {
        const char* name;
        Fault fault;
        int result;
        bool answer_fetched;
    } cases[] = {
        {"failed send", Fault::SendFails, ErrSend, false},
        {"short send", Fault::SendShort, ErrSend, false},
        {"failed get", Fault::GetFails, ErrReceive, false},
        {"empty get", Fault::GetEmpty, ErrReceive, false},
    };
    Bytes request = Request(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.ClearLog(key_.id);
        sim_.InjectFault(key_.id, c.fault);
        Bytes ans(8, kUntouched);
        EXPECT_EQ(Hanldetransfe(path(), request.data(), 5, ans.data(), 4, 257), c.result);
        // ans keeps its fill in all four rows: a failed or empty get copies nothing.
        EXPECT_EQ(ans, Bytes(8, kUntouched));
        if (c.fault == Fault::SendFails || c.fault == Fault::SendShort) {
            EXPECT_TRUE(Fetched().empty()) << "nothing is read after a failed send";
        }
        // The fault is one-shot: the key answers normally afterwards.
        EXPECT_EQ(Hanldetransfe(path(), request.data(), 5, ans.data(), 4, 257), ErrNone);
    }
}

TEST_F(TransferTest, KeyVanishingMidExchangeFailsTheSend) {
    // The open still succeeds and the key goes away at the send; the second call finds no node to
    // open.
    sim_.InjectFault(key_.id, k5sim::SimClient::Fault::Vanish);
    Bytes request = Request(5);
    Bytes ans(4, kUntouched);
    EXPECT_EQ(Hanldetransfe(path(), request.data(), 5, ans.data(), 4, 257), ErrSend);
    EXPECT_EQ(Hanldetransfe(path(), request.data(), 5, ans.data(), 4, 257), ErrOpen);
}

TEST_F(TransferTest, NullAnswerBufferFetchesAndDropsTheAnswer) {
    Bytes request = Request(5);
    EXPECT_EQ(Hanldetransfe(path(), request.data(), 5, nullptr, 4, 257), ErrNone);
    EXPECT_EQ(Fetched().size(), 1u);
}

// Asks hidapi directly, because its order need not be the order in which keys were added. The
// paths belong to the list, so they are copied into strings before it is freed.
std::vector<std::string> EnumeratedKeyPaths() {
    std::vector<std::string> paths;
    hid_device_info* list = hid_enumerate(K5VendorId, K5ProductId);
    for (auto* info = list; info != nullptr; info = info->next) paths.emplace_back(info->path);
    hid_free_enumeration(list);
    return paths;
}

TEST_F(TransferTest, FindPortCountsOnlyKeysInEnumerationOrder) {
    sim_.AddOther();
    sim_.AddKey(K5VendorId, K5BridgeProductId);  // a bridge-only form is not a key here
    auto second = sim_.AddKey();
    sim_.AddOther();

    auto expected = EnumeratedKeyPaths();
    // The fixture's key and second match both ids; the bridge form and the two others do not.
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_NE(std::find(expected.begin(), expected.end(), second.path), expected.end());
    for (int index = 0; index < 2; ++index) {
        char found[260] = {};
        ASSERT_EQ(FindPort(index, found), ErrNone);
        EXPECT_EQ(std::string(found), expected[static_cast<std::size_t>(index)]);
    }
    // 2 is one past the last key and -1 lies below the first. Neither may write, so the marker
    // bytes, which have no terminator, are compared by length.
    for (int index : {2, -1}) {
        char untouched[16];
        std::memset(untouched, 'x', sizeof untouched);
        EXPECT_EQ(FindPort(index, untouched), ErrNoDevice);
        EXPECT_EQ(std::string(untouched, sizeof untouched), std::string(sizeof untouched, 'x'));
    }
}

TEST_F(TransferTest, FindPortWithoutKeys) {
    sim_.Remove(key_.id);
    sim_.AddOther();
    char found[260];
    EXPECT_EQ(FindPort(0, found), ErrNoDevice);
}

TEST_F(TransferTest, FoundPathReachesTheKey) {
    char found[260] = {};
    // The found path goes straight into an exchange, which shows more than equal strings would:
    // the text opens the device.
    ASSERT_EQ(FindPort(0, found), ErrNone);
    Bytes request = Request(5);
    ASSERT_EQ(Hanldetransfe(found, request.data(), 5, nullptr, 0, 257), ErrNone);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(TransferTest, CloseUsbHandleChangesNothing) {
    int marker = 0;
    // The argument comes back as given, null included. The exchange below works without a handle,
    // since it opens the key by path.
    EXPECT_EQ(CloseUsbHandle(&marker), &marker);
    EXPECT_EQ(CloseUsbHandle(nullptr), nullptr);
    Bytes request = Request(5);
    EXPECT_EQ(Hanldetransfe(path(), request.data(), 5, nullptr, 0, 257), ErrNone);
}

// Report descriptors written out item by item from the HID class's encoding,
// apart from the emulated key's own tables: a K5 key declares feature
// reports 1 (answer) and 2 (request) of report_length - 1 data bytes each on
// vendor page 0xFF00; the other device is a three-button wheel mouse.
struct DescriptorCase {
    const char* device;
    unsigned report_length;  // a key's; 0: the other device
    const char* descriptor;
};
constexpr DescriptorCase kDescriptors[] = {
    {"key of 257-byte reports", 257,
     "0600FF 0901 A101 1500 26FF00 7508 960001 8501 0901 B102 8502 0901 B102 C0"},
    {"key of 65-byte reports", 65, "0600FF 0901 A101 1500 26FF00 7508 964000 8501 0901 B102 8502 0901 B102 C0"},
    {"mouse", 0,
     "0501 0902 A101 0509 1901 2903 1500 2501 9503 7501 8102 9501 7505 8103 0501 0930 0931 0938 1581 257F 7508 "
     "9503 8106 C0"},
};

TEST_F(TransferTest, ReportDescriptorIsTheDevicesOwn) {
    for (const DescriptorCase& c : kDescriptors) {
        SCOPED_TRACE(c.device);
        const auto device = c.report_length == 0 ? sim_.AddOther() : sim_.AddKey(0x3689, 0x8762, {}, c.report_length);
        hid_device* opened = hid_open_path(device.path.c_str());
        ASSERT_NE(opened, nullptr);
        std::array<unsigned char, 4096> read{};
        const int size = hid_get_report_descriptor(opened, read.data(), read.size());
        const Bytes expected = FromHex(c.descriptor);
        ASSERT_EQ(size, static_cast<int>(expected.size()));
        EXPECT_EQ(Bytes(read.begin(), read.begin() + size), expected);
        // A shorter buffer takes the descriptor's start and nothing past it.
        std::array<unsigned char, 4> small{};
        small.fill(kUntouched);
        EXPECT_EQ(hid_get_report_descriptor(opened, small.data(), 3), 3);
        EXPECT_EQ(Bytes(small.begin(), small.end()), Bytes({expected[0], expected[1], expected[2], kUntouched}));
        hid_close(opened);
    }
}

TEST_F(TransferTest, WindowsOnlyHidapiFunctionsFailAndWriteNothing) {
    hid_device* device = hid_open_path(path());
    ASSERT_NE(device, nullptr);
    hid_winapi_guid guid;
    std::memset(&guid, kUntouched, sizeof guid);
    EXPECT_EQ(hid_winapi_get_container_id(device, &guid), -1);
    EXPECT_EQ(guid.data4[0], kUntouched);
    std::array<unsigned char, 16> untouched{};
    untouched.fill(kUntouched);
    EXPECT_EQ(hid_winapi_descriptor_reconstruct_pp_data(nullptr, untouched.data(), untouched.size()), -1);
    EXPECT_EQ(untouched[0], kUntouched);
    hid_close(device);
}

}  // namespace
}  // namespace k5test
