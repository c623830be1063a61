// The key model on its own: dispatch, the pending answer against the register
// read, scripted answers, faults, collisions, the log and the regions.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "k5_protocol.h"
#include "model/emulated_key.h"
#include "model/families/families.h"

namespace k5sim {
namespace {

constexpr std::uint8_t kEcho = 0x70;  // a test command: answers A0 and its request byte 2
constexpr std::uint8_t kUnhandled = 0x7E;
const Caller kA{1, 100};
const Caller kB{2, 200};

// The data register family and two test things, so the tests here do not move
// when other families come.
std::shared_ptr<const CommandTable> Commands() {
    auto table = std::make_shared<CommandTable>();
    RegisterDataRegisterCommands(*table);
    table->AddRegion("scratch", Bytes(8, 0x11));
    table->On(kEcho, [](KeyState&, const Request& request) { return Bytes{0xA0, request.Byte(2)}; });
    return table;
}

Bytes RequestReport(std::uint8_t command, Bytes args = {}) {
    Bytes report(ReportSize, 0);
    report[0] = ReportIdRequest;
    report[1] = command;
    std::copy(args.begin(), args.end(), report.begin() + 2);
    return report;
}

// Drives a key as its hidraw node would.
struct Host {
    int Send(const Caller& caller, std::uint8_t command, Bytes args = {}) {
        return key.SetFeature(caller, RequestReport(command, std::move(args)));
    }
    // The answer report as a get of `length` bytes gives it.
    Bytes Get(const Caller& caller, std::size_t length = ReportSize) {
        Bytes report(length, 0xEE);
        report[0] = ReportIdAnswer;
        const int got = key.GetFeature(caller, report);
        EXPECT_GE(got, 0);
        report.resize(static_cast<std::size_t>(std::max(got, 0)));
        return report;
    }
    Bytes Head(const Caller& caller, std::size_t n) {
        Bytes answer = Get(caller);
        answer.resize(n);
        return answer;
    }

    EmulatedKey& key;
};

class KeyTest : public ::testing::Test {
protected:
    EmulatedKey key_{Commands(), 1, 0};
    Host host_{key_};
};

TEST(CommandTableTest, RefusesTwoFamiliesClaimingOneThing) {
    CommandTable table;
    table.AddRegion("r", Bytes(1));
    table.On(1, [](KeyState&, const Request&) { return Bytes{}; });
    table.OnRegisterRead([](KeyState&) { return Bytes{}; });
    EXPECT_THROW(table.AddRegion("r", Bytes(2)), std::logic_error);
    EXPECT_THROW(table.On(1, [](KeyState&, const Request&) { return Bytes{}; }), std::logic_error);
    EXPECT_THROW(table.OnRegisterRead([](KeyState&) { return Bytes{}; }), std::logic_error);
}

TEST(CommandTableTest, RequestReadsZeroPastItsEnd) {
    const Bytes report = {2, 0x12, 7, 8};
    const Request request(report);
    EXPECT_EQ(request.Command(), 0x12);
    EXPECT_EQ(request.Byte(3), 8);
    EXPECT_EQ(request.Byte(4), 0);
    EXPECT_EQ(request.Size(), 4u);
    const auto tail = request.Bytes(2, 10);
    EXPECT_EQ(Bytes(tail.begin(), tail.end()), (Bytes{7, 8}));
    EXPECT_TRUE(request.Bytes(9, 1).empty());
}

TEST(KeyStateTest, RandomRepeatsForSeedAndIdOnly) {
    auto draw = [](std::uint64_t seed, std::uint64_t id) { return KeyState({}, seed, id).Random()(); };
    EXPECT_EQ(draw(5, 1), draw(5, 1));
    EXPECT_NE(draw(5, 1), draw(5, 2));
    EXPECT_NE(draw(5, 1), draw(6, 1));
}

TEST_F(KeyTest, RegisterWritesStoreByTheirCode) {
    struct Case {
        std::uint8_t command;
        Bytes stored;
    };
    const Bytes value = {0x78, 0x56, 0x34, 0x12};
    const Case cases[] = {
        {CmdRegisterWrite, value},
        {CmdRegisterWriteNew, value},
        {CmdRegisterWrite2, {0x87, 0xA9, 0xCB, 0xED}},
        {CmdRegisterWrite2New, {0x87, 0xA9, 0xCB, 0xED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        ASSERT_EQ(host_.Send(kA, c.command, value), static_cast<int>(ReportSize));
        EXPECT_EQ(key_.ReadRegion("data_register"), c.stored);
        // No answer is pending after a write: the plain get is the register read.
        EXPECT_EQ(host_.Head(kA, 5), (Bytes{c.stored[0], c.stored[1], c.stored[2], c.stored[3], 0}));
    }
}

TEST_F(KeyTest, PendingAnswerComesFirstThenTheRegister) {
    key_.WriteRegion("data_register", 0, Bytes{1, 2, 3, 4});
    host_.Send(kA, kEcho, {0x42});
    EXPECT_EQ(host_.Head(kA, 3), (Bytes{0xA0, 0x42, 0}));
    EXPECT_EQ(host_.Head(kA, 4), (Bytes{1, 2, 3, 4}));  // fetched once only
    // A write after an answering command leaves nothing pending either.
    host_.Send(kA, kEcho, {0x43});
    host_.Send(kA, CmdRegisterWrite, {9, 9, 9, 9});
    EXPECT_EQ(host_.Head(kA, 4), (Bytes{9, 9, 9, 9}));
}

TEST_F(KeyTest, UnhandledCommandAnswersZeros) {
    key_.WriteRegion("data_register", 0, Bytes{1, 2, 3, 4});
    host_.Send(kA, kUnhandled);
    EXPECT_EQ(host_.Get(kA), Bytes(ReportSize, 0));
}

TEST_F(KeyTest, GetFillsTheWholeBufferAndGivesTheReportLength) {
    host_.Send(kA, kEcho, {0x42});
    Bytes big(300, 0xEE);
    big[0] = ReportIdAnswer;
    EXPECT_EQ(key_.GetFeature(kA, big), static_cast<int>(ReportSize));
    Bytes expected(300, 0);
    expected[0] = 0xA0;
    expected[1] = 0x42;
    EXPECT_EQ(big, expected);
    EXPECT_EQ(host_.Get(kA, 3).size(), 3u);
}

TEST_F(KeyTest, ReportsOfTheWrongIdStall) {
    Bytes request = RequestReport(kEcho);
    request[0] = ReportIdAnswer;
    EXPECT_EQ(key_.SetFeature(kA, request), -EPIPE);
    Bytes answer(ReportSize, 0);
    answer[0] = ReportIdRequest;
    EXPECT_EQ(key_.GetFeature(kA, answer), -EPIPE);
    EXPECT_TRUE(key_.Log().empty());
}

TEST_F(KeyTest, ScriptedAnswersQueueAndFilterByCommand) {
    key_.ScriptAnswer({0xC1}, CmdRegisterWrite);
    key_.ScriptAnswer({0xC2});
    key_.ScriptAnswer({0xC3}, kEcho);
    // The echo takes the first script that applies to it, the unfiltered one.
    host_.Send(kA, kEcho, {1});
    EXPECT_EQ(host_.Head(kA, 1), Bytes{0xC2});
    host_.Send(kA, kEcho, {1});
    EXPECT_EQ(host_.Head(kA, 1), Bytes{0xC3});
    host_.Send(kA, kEcho, {7});
    EXPECT_EQ(host_.Head(kA, 2), (Bytes{0xA0, 7}));
    // A scripted answer stands in for the key: the write's handler never runs.
    host_.Send(kA, CmdRegisterWrite, {5, 5, 5, 5});
    EXPECT_EQ(host_.Head(kA, 1), Bytes{0xC1});
    EXPECT_EQ(key_.ReadRegion("data_register"), Bytes(4, 0));
}

TEST_F(KeyTest, EmptyScriptLeavesNoAnswerPending) {
    key_.WriteRegion("data_register", 0, Bytes{1, 2, 3, 4});
    key_.ScriptAnswer({});
    host_.Send(kA, kEcho, {1});
    EXPECT_EQ(host_.Head(kA, 4), (Bytes{1, 2, 3, 4}));
}

TEST_F(KeyTest, FaultsAreOneShotAndLeaveTheKeyAsItWas) {
    host_.Send(kA, kEcho, {0x42});  // pending, for the get faults to leave alone
    key_.InjectFault(Fault::GetFails);
    key_.InjectFault(Fault::GetEmpty);
    key_.ClearLog();
    Bytes report(ReportSize, 0);
    report[0] = ReportIdAnswer;
    EXPECT_EQ(key_.GetFeature(kA, report), -EIO);
    EXPECT_EQ(key_.GetFeature(kA, report), 0);
    EXPECT_EQ(host_.Head(kA, 2), (Bytes{0xA0, 0x42}));

    key_.InjectFault(Fault::SendFails);
    key_.InjectFault(Fault::SendShort);
    key_.WriteRegion("data_register", 0, Bytes{1, 2, 3, 4});
    key_.ClearLog();
    EXPECT_EQ(host_.Send(kA, CmdRegisterWrite, {9, 9, 9, 9}), -EIO);
    EXPECT_EQ(host_.Send(kA, CmdRegisterWrite, {9, 9, 9, 9}), static_cast<int>(ReportSize) - 1);
    EXPECT_EQ(key_.ReadRegion("data_register"), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(host_.Send(kA, CmdRegisterWrite, {9, 9, 9, 9}), static_cast<int>(ReportSize));
    EXPECT_EQ(key_.ReadRegion("data_register"), Bytes(4, 9));

    // The log holds what crossed: the short report as taken, not the failed one.
    const auto log = key_.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].report.size(), ReportSize - 1);
    EXPECT_EQ(log[1].report.size(), ReportSize);
}

// A timed-out send still reached the key; a timed-out get leaves its answer
// for the next one.
TEST_F(KeyTest, TimeOutsFailTheCallButNotTheExchange) {
    key_.InjectFault(Fault::SendTimesOut);
    key_.InjectFault(Fault::GetTimesOut);
    EXPECT_EQ(host_.Send(kA, kEcho, {0x42}), -ETIMEDOUT);
    Bytes report(ReportSize, 0);
    report[0] = ReportIdAnswer;
    EXPECT_EQ(key_.GetFeature(kA, report), -ETIMEDOUT);
    EXPECT_EQ(host_.Head(kA, 2), (Bytes{0xA0, 0x42}));
}

// A report that stalls never reached the key, so it uses up no fault.
TEST(KeyFaultTest, ReportOfTheWrongIdLeavesTheFaultQueued) {
    struct Case {
        Fault fault;
        bool on_send;
        int result;
    };
    const Case cases[] = {
        {Fault::SendFails, true, -EIO},
        {Fault::SendShort, true, static_cast<int>(ReportSize) - 1},
        {Fault::Vanish, true, -ENODEV},
        {Fault::SendTimesOut, true, -ETIMEDOUT},
        {Fault::GetFails, false, -EIO},
        {Fault::GetEmpty, false, 0},
        {Fault::GetTimesOut, false, -ETIMEDOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        EmulatedKey key(Commands(), 1, 0);
        int vanished = 0;
        key.OnVanish([&] { ++vanished; });
        key.InjectFault(c.fault);
        auto exchange = [&](std::uint8_t id) {
            Bytes report = RequestReport(kEcho);
            report[0] = id;
            return c.on_send ? key.SetFeature(kA, report) : key.GetFeature(kA, report);
        };
        const std::uint8_t right = c.on_send ? ReportIdRequest : ReportIdAnswer;
        const std::uint8_t wrong = c.on_send ? ReportIdAnswer : ReportIdRequest;
        EXPECT_EQ(exchange(wrong), -EPIPE);
        EXPECT_EQ(vanished, 0);
        EXPECT_EQ(exchange(right), c.result);
    }
}

TEST_F(KeyTest, EmptyGetIsLoggedAsAnEmptyReport) {
    key_.InjectFault(Fault::GetEmpty);
    Bytes report(ReportSize, 0);
    report[0] = ReportIdAnswer;
    ASSERT_EQ(key_.GetFeature(kA, report), 0);
    const auto log = key_.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].direction, Direction::Get);
    EXPECT_TRUE(log[0].report.empty());
}

TEST_F(KeyTest, VanishPullsTheKeyAtTheNextSend) {
    int unplugged = 0;
    key_.OnVanish([&] {
        ++unplugged;
        key_.Collisions();  // the hook runs without the key's lock
    });
    key_.InjectFault(Fault::Vanish);
    Bytes before(ReportSize, 0);
    before[0] = ReportIdAnswer;
    EXPECT_GT(key_.GetFeature(kA, before), 0);  // gets are not sends
    EXPECT_EQ(unplugged, 0);
    EXPECT_EQ(host_.Send(kA, kEcho), -ENODEV);
    EXPECT_EQ(unplugged, 1);
    EXPECT_EQ(host_.Send(kA, kEcho), -ENODEV);  // gone for good
    EXPECT_EQ(unplugged, 1);
}

TEST_F(KeyTest, CollisionsCountOtherHandlesBreakingIn) {
    struct Case {
        const char* name;
        std::function<void(Host&)> exchanges;
        std::uint64_t collisions;
    };
    const Case cases[] = {
        {"one handle, one exchange after another",
         [](Host& h) {
             h.Send(kA, kEcho, {1});
             h.Get(kA);
             h.Send(kB, kEcho, {2});
             h.Get(kB);
         },
         0},
        {"a send breaks into a pending exchange",
         [](Host& h) {
             h.Send(kA, kEcho, {1});
             h.Send(kB, kEcho, {2});
             h.Get(kB);
         },
         1},
        {"sends and gets both interleaved",
         [](Host& h) {
             h.Send(kA, kEcho, {1});
             h.Send(kB, kEcho, {2});
             h.Get(kA);
             h.Send(kB, kEcho, {3});
             h.Get(kB);
         },
         2},
        {"writes leave nothing to break into",
         [](Host& h) {
             h.Send(kA, CmdRegisterWrite, {1, 1, 1, 1});
             h.Send(kB, CmdRegisterWrite, {2, 2, 2, 2});
             h.Get(kA);
         },
         0},
        {"an answer left behind by a closed handle is stale, not interleaved",
         [](Host& h) {
             h.Send(kA, kEcho, {1});
             h.key.Release(kA.handle);
             h.Get(kB);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedKey key(Commands(), 1, 0);
        Host host{key};
        c.exchanges(host);
        EXPECT_EQ(key.Collisions(), c.collisions);
    }
}

TEST_F(KeyTest, InterleavedGetReceivesTheOtherHandlesAnswer) {
    host_.Send(kA, kEcho, {0x0A});
    EXPECT_EQ(host_.Head(kB, 2), (Bytes{0xA0, 0x0A}));
    EXPECT_EQ(key_.Collisions(), 1u);
    EXPECT_EQ(host_.Head(kA, 4), Bytes(4, 0));  // A's answer is gone: A reads the register
}

TEST_F(KeyTest, LogRecordsEveryReportInOrder) {
    host_.Send(kA, kEcho, {1});
    host_.Get(kB, 10);
    const auto log = key_.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].direction, Direction::Set);
    EXPECT_EQ(log[0].handle, kA.handle);
    EXPECT_EQ(log[0].pid, kA.pid);
    EXPECT_EQ(log[0].report, RequestReport(kEcho, {1}));
    EXPECT_EQ(log[1].direction, Direction::Get);
    EXPECT_EQ(log[1].handle, kB.handle);
    EXPECT_EQ(log[1].report, (Bytes{0xA0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(log[1].seq, log[0].seq + 1);

    key_.ClearLog();
    host_.Get(kA);
    ASSERT_EQ(key_.Log().size(), 1u);
    EXPECT_EQ(key_.Log()[0].seq, log[1].seq + 1);  // numbers go on across a clear
}

TEST(TrafficLogTest, KeepsTheNewestEntriesWhenFull) {
    TrafficLog log;
    for (std::size_t i = 0; i < TrafficLog::kCapacity + 5; ++i) log.Record(kA, Direction::Set, {});
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), TrafficLog::kCapacity);
    EXPECT_EQ(entries.front().seq, 6u);
    EXPECT_EQ(entries.back().seq, TrafficLog::kCapacity + 5);
}

// Reports of the kernel's largest size fill the byte bound long before the
// entry count; the newest are kept and numbering goes on past the drops and
// a clear, which frees the whole bound again.
TEST(TrafficLogTest, BoundsTheReportBytesItKeeps) {
    constexpr std::size_t kLargest = 16384;
    constexpr std::size_t kFit = TrafficLog::kMaxReportBytes / kLargest;
    const Bytes large(kLargest, 0x5A);
    TrafficLog log;
    log.Record(kA, Direction::Set, Bytes(kLargest - 1, 0));  // leaves one byte free at the bound
    for (std::size_t i = 0; i < kFit + 3; ++i) log.Record(kA, Direction::Set, large);
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), kFit);
    EXPECT_EQ(entries.front().seq, 5u);
    EXPECT_EQ(entries.back().seq, kFit + 4);
    EXPECT_EQ(entries.back().report, large);

    log.Clear();
    for (std::size_t i = 0; i < kFit; ++i) log.Record(kA, Direction::Get, large);
    entries = log.Entries();
    ASSERT_EQ(entries.size(), kFit);
    EXPECT_EQ(entries.front().seq, kFit + 5);
}

TEST_F(KeyTest, RegionsReadAndWriteWithinTheirBounds) {
    EXPECT_EQ(key_.RegionNames(), (std::vector<std::string>{"data_register", "register_write_code", "scratch"}));
    key_.WriteRegion("scratch", 6, Bytes{1, 2});
    EXPECT_EQ(key_.ReadRegion("scratch"), (Bytes{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 1, 2}));
    key_.WriteRegion("scratch", 8, Bytes{});
    EXPECT_THROW(key_.WriteRegion("scratch", 7, Bytes{1, 2}), std::out_of_range);
    EXPECT_THROW(key_.WriteRegion("scratch", 9, Bytes{}), std::out_of_range);
    EXPECT_THROW(key_.WriteRegion("scratch", SIZE_MAX, Bytes{1}), std::out_of_range);
    EXPECT_THROW(key_.ReadRegion("nothing"), std::out_of_range);
    EXPECT_EQ(key_.ReadRegion("scratch")[7], 2);  // a refused write changes nothing
}

TEST_F(KeyTest, DelayHoldsEachSend) {
    key_.SetDelay(std::chrono::milliseconds(30));
    const auto start = std::chrono::steady_clock::now();
    host_.Send(kA, kEcho);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

// A send asleep in the delay when the key is pulled out is refused when it
// wakes, and the key takes nothing from it.
TEST_F(KeyTest, UnplugDuringTheDelayRefusesTheSend) {
    key_.SetDelay(std::chrono::milliseconds(300));
    int result = 0;
    std::thread send([&] { result = host_.Send(kA, CmdRegisterWrite, {9, 9, 9, 9}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    key_.Unplug();
    send.join();
    EXPECT_EQ(result, -ENODEV);
    EXPECT_EQ(key_.ReadRegion("data_register"), Bytes(4, 0));
    EXPECT_TRUE(key_.Log().empty());
    Bytes report(ReportSize, 0);
    report[0] = ReportIdAnswer;
    EXPECT_EQ(key_.GetFeature(kA, report), -ENODEV);
}

}  // namespace
}  // namespace k5sim
