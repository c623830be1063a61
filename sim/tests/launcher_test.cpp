// The emulated machine as a program sees it from inside k5sim: through the
// real hidapi (not the kit's library), raw hidraw calls and the control
// socket. Runs as `k5sim --keys 2 --others 1 -- sim_launcher_test`.
#include <fcntl.h>
#include <libgen.h>
#include <hidapi.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <linux/magic.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <compare>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "named_lock.h"
#include "sim_client.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using k5sim::SimClient;

constexpr std::size_t kReport = 257;
constexpr std::uint8_t kWrite = 0x03;
constexpr std::uint8_t kWriteInverted = 0x04;
constexpr std::uint8_t kAnyCommand = 0x7E;

Bytes Request(std::uint8_t command, const Bytes& args = {}) {
    Bytes report(kReport, 0);
    report[0] = 2;
    report[1] = command;
    std::copy(args.begin(), args.end(), report.begin() + 2);
    return report;
}

Bytes AnswerBuffer() {
    Bytes report(kReport, 0xEE);
    report[0] = 1;
    return report;
}

// An ioctl's result, or -errno.
int Ioctl(int fd, unsigned long request, void* arg) {
    const int result = ioctl(fd, request, arg);
    return result < 0 ? -errno : result;
}

class Node {
public:
    explicit Node(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~Node() {
        if (fd_ >= 0) close(fd_);
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    int fd() const { return fd_; }

    int Send(Bytes report) const { return Ioctl(fd_, HIDIOCSFEATURE(report.size()), report.data()); }
    int Get(Bytes& report) const { return Ioctl(fd_, HIDIOCGFEATURE(report.size()), report.data()); }
    Bytes Get() const {
        Bytes report = AnswerBuffer();
        const int got = Get(report);
        EXPECT_GE(got, 0) << std::strerror(-got);
        return report;
    }

private:
    int fd_;
};

class HidHandle {
public:
    explicit HidHandle(const std::string& path) : device_(hid_open_path(path.c_str())) {}
    ~HidHandle() {
        if (device_ != nullptr) hid_close(device_);
    }
    HidHandle(const HidHandle&) = delete;
    HidHandle& operator=(const HidHandle&) = delete;
    hid_device* get() const { return device_; }

private:
    hid_device* device_;
};

struct Listed {
    std::string path;
    std::uint16_t vid, pid;
    auto operator<=>(const Listed&) const = default;
};

// Both sorted, with any duplicate kept: each device must be listed once.
std::multiset<Listed> Enumerated() {
    std::multiset<Listed> listed;
    hid_device_info* all = hid_enumerate(0, 0);
    for (hid_device_info* d = all; d != nullptr; d = d->next) listed.insert({d->path, d->vendor_id, d->product_id});
    hid_free_enumeration(all);
    return listed;
}

std::multiset<Listed> Plugged(SimClient& sim) {
    std::multiset<Listed> listed;
    for (const auto& d : sim.List()) listed.insert({d.path, d.vid, d.pid});
    return listed;
}

std::string Wide(const wchar_t* text) { return text == nullptr ? "" : std::string(text, text + std::wcslen(text)); }

bool PathExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::string SysfsLinkOf(const std::string& dev_path) {
    return "/sys/class/hidraw/" + dev_path.substr(dev_path.rfind('/') + 1);
}

class LauncherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(hid_init(), 0); }

    SimClient::Device KeyAt(int id) {
        for (const auto& d : sim_.List()) {
            if (d.id == id) return d;
        }
        ADD_FAILURE() << "no device " << id;
        return {};
    }

    SimClient sim_ = SimClient::FromEnvironment();
};

// A key of the test's own, unplugged again at the end.
class FreshKeyTest : public LauncherTest {
protected:
    void SetUp() override { key_ = sim_.AddKey(); }
    void TearDown() override {
        for (const auto& d : sim_.List()) {
            if (d.id == key_.id) sim_.Remove(d.id);
        }
    }
    SimClient::Device key_{};
};

TEST_F(LauncherTest, CommandRunsWithTheEmulationsEnvironment) {
    const char* verify = std::getenv("SYSTEMD_DEVICE_VERIFY_SYSFS");
    ASSERT_NE(verify, nullptr);
    EXPECT_STREQ(verify, "0");
    ASSERT_NE(std::getenv("K5SIM_CONTROL"), nullptr);
}

// The libraries' lock directory lies in a runtime directory of COMMAND's own,
// on a tmpfs mounted for this run only.
TEST_F(LauncherTest, LockDirectoryLivesOnAPrivateTmpfs) {
    const std::string runtime = "/run/user/" + std::to_string(geteuid());
    EXPECT_EQ(k5::platform::NamedLockDirectory(), runtime + "/k5-locks");
    struct statfs fs {};
    ASSERT_EQ(statfs(runtime.c_str(), &fs), 0) << runtime;
    EXPECT_EQ(fs.f_type, static_cast<decltype(fs.f_type)>(TMPFS_MAGIC));
    struct stat st {};
    ASSERT_EQ(stat(runtime.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string all((std::istreambuf_iterator<char>(mounts)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(all.find(" /run/user ") != std::string::npos || all.find(" /run ") != std::string::npos);
}

TEST_F(LauncherTest, StartsWithTheDevicesAskedFor) {
    const auto devices = sim_.List();
    ASSERT_EQ(devices.size(), 3u);
    const std::tuple<bool, std::uint16_t, std::uint16_t> expected[] = {
        {true, 0x3689, 0x8762}, {true, 0x3689, 0x8762}, {false, 0x046d, 0xc077}};
    for (int id = 0; id < 3; ++id) {
        SCOPED_TRACE(id);
        const auto& d = devices[static_cast<std::size_t>(id)];
        EXPECT_EQ(d.id, id);
        EXPECT_EQ(std::tie(d.is_key, d.vid, d.pid), expected[id]);
        EXPECT_EQ(d.path, "/dev/hidraw" + std::to_string(id));
    }
}

TEST_F(LauncherTest, HidapiListsExactlyTheEmulatedDevices) {
    EXPECT_EQ(Enumerated(), Plugged(sim_));

    std::map<std::string, hid_device_info> by_path;
    hid_device_info* all = hid_enumerate(0, 0);
    for (hid_device_info* d = all; d != nullptr; d = d->next) by_path[d->path] = *d;
    const hid_device_info& key = by_path.at("/dev/hidraw0");
    EXPECT_EQ(Wide(key.serial_number), "K5SIM0000");
    EXPECT_EQ(Wide(key.manufacturer_string), "K5");
    EXPECT_EQ(Wide(key.product_string), "USB Key");
    EXPECT_EQ(key.release_number, 0x0100);
    EXPECT_EQ(key.interface_number, 0);
    EXPECT_EQ(key.usage_page, 0xFF00);
    EXPECT_EQ(key.usage, 1);
    EXPECT_EQ(key.bus_type, HID_API_BUS_USB);
    const hid_device_info& mouse = by_path.at("/dev/hidraw2");
    EXPECT_EQ(Wide(mouse.product_string), "USB Optical Mouse");
    EXPECT_EQ(mouse.usage_page, 0x01);
    EXPECT_EQ(mouse.usage, 0x02);
    hid_free_enumeration(all);
}

TEST_F(LauncherTest, HidapiRoundTripThroughTheDataRegister) {
    HidHandle device(KeyAt(0).path);
    ASSERT_NE(device.get(), nullptr) << Wide(hid_error(nullptr));
    const std::pair<std::uint8_t, Bytes> writes[] = {
        {kWrite, {0x78, 0x56, 0x34, 0x12}},
        {kWriteInverted, {0x87, 0xA9, 0xCB, 0xED}},  // this key stores 0x04's bytes inverted
    };
    for (const auto& [command, stored] : writes) {
        SCOPED_TRACE(static_cast<int>(command));
        Bytes request = Request(command, {0x78, 0x56, 0x34, 0x12});
        ASSERT_EQ(hid_send_feature_report(device.get(), request.data(), request.size()), static_cast<int>(kReport));
        Bytes answer = AnswerBuffer();
        ASSERT_EQ(hid_get_feature_report(device.get(), answer.data(), answer.size()), static_cast<int>(kReport));
        Bytes expected(kReport, 0);
        std::copy(stored.begin(), stored.end(), expected.begin());
        EXPECT_EQ(answer, expected);
        EXPECT_EQ(sim_.ReadRegion(0, "data_register"), stored);
    }
}

TEST_F(FreshKeyTest, ScriptedAnswerIsFetchedOnceThenTheRegister) {
    sim_.WriteRegion(key_.id, "data_register", 0, {1, 2, 3, 4});
    sim_.ScriptAnswer(key_.id, {0xAA, 0xBB});
    Node node(key_.path);
    ASSERT_EQ(node.Send(Request(kAnyCommand)), static_cast<int>(kReport));
    const Bytes first = node.Get();
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 3), (Bytes{0xAA, 0xBB, 0}));
    const Bytes second = node.Get();
    EXPECT_EQ(Bytes(second.begin(), second.begin() + 5), (Bytes{1, 2, 3, 4, 0}));
}

TEST_F(FreshKeyTest, LogNamesHandleAndProcessOfEachReport) {
    std::thread other([&] {
        Node node(key_.path);
        node.Send(Request(kWrite, {1, 2, 3, 4}));
        node.Get();
    });
    other.join();
    Node second(key_.path);
    second.Get();
    const auto log = sim_.Log(key_.id);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[0].is_set);
    EXPECT_EQ(log[0].report, Request(kWrite, {1, 2, 3, 4}));
    EXPECT_FALSE(log[1].is_set);
    EXPECT_EQ(log[0].handle, log[1].handle);
    EXPECT_NE(log[2].handle, log[1].handle);  // each open is a handle of its own
    for (const auto& entry : log) EXPECT_EQ(entry.pid, getpid());  // the process, not the thread
    EXPECT_LT(log[0].seq, log[1].seq);
}

TEST_F(LauncherTest, HidrawIoctlsAnswerAsTheKernelDoes) {
    Node key(KeyAt(0).path);
    ASSERT_GE(key.fd(), 0);
    hidraw_devinfo info{};
    ASSERT_EQ(Ioctl(key.fd(), HIDIOCGRAWINFO, &info), 0);
    EXPECT_EQ(info.bustype, static_cast<std::uint32_t>(BUS_USB));
    EXPECT_EQ(static_cast<std::uint16_t>(info.vendor), 0x3689);
    EXPECT_EQ(static_cast<std::uint16_t>(info.product), 0x8762);

    char name[64] = {};
    EXPECT_EQ(Ioctl(key.fd(), HIDIOCGRAWNAME(sizeof name), name), 11);
    EXPECT_STREQ(name, "K5 USB Key");
    char cut[4] = {};
    EXPECT_EQ(Ioctl(key.fd(), HIDIOCGRAWNAME(sizeof cut), cut), 4);  // cut, without its NUL
    EXPECT_EQ(std::string(cut, 4), "K5 U");
    char phys[64] = {};
    EXPECT_GT(Ioctl(key.fd(), HIDIOCGRAWPHYS(sizeof phys), phys), 0);
    EXPECT_STREQ(phys, "usb-k5sim-1/input0");

    int size = 0;
    ASSERT_EQ(Ioctl(key.fd(), HIDIOCGRDESCSIZE, &size), 0);
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<std::uint32_t>(size);
    ASSERT_EQ(Ioctl(key.fd(), HIDIOCGRDESC, &descriptor), 0);
    std::ifstream sysfs("/sys/class/hidraw/hidraw0/device/report_descriptor", std::ios::binary);
    const Bytes from_sysfs((std::istreambuf_iterator<char>(sysfs)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Bytes(descriptor.value, descriptor.value + size), from_sysfs);
    EXPECT_EQ(from_sysfs.size(), static_cast<std::size_t>(size));

    EXPECT_EQ(Ioctl(key.fd(), _IOR('H', 0x30, int), &size), -ENOTTY);
    EXPECT_EQ(Ioctl(key.fd(), _IOR('x', 0x01, int), &size), -ENOTTY);
    Bytes one = {2};
    EXPECT_EQ(Ioctl(key.fd(), HIDIOCSFEATURE(1), one.data()), -EINVAL);  // the kernel's shortest report is 2
    char byte = 0;
    EXPECT_EQ(read(key.fd(), &byte, 1), -1);
    EXPECT_EQ(errno, EAGAIN);  // never blocks: a key sends no input reports
}

// The directory holding the node files is opened too (a program walking the
// link /dev/hidrawN points to, say); the calls on it fail, and the server goes on.
TEST_F(LauncherTest, DirectoryOfTheNodesRefusesDeviceCalls) {
    char target[PATH_MAX] = {};
    ASSERT_GT(readlink(KeyAt(0).path.c_str(), target, sizeof target - 1), 0);
    const int dir = open(dirname(target), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0) << target;
    hidraw_devinfo info{};
    EXPECT_EQ(Ioctl(dir, HIDIOCGRAWINFO, &info), -ENOTTY);
    Bytes request = Request(kWrite);
    EXPECT_EQ(Ioctl(dir, HIDIOCSFEATURE(request.size()), request.data()), -ENOTTY);
    char byte = 0;
    EXPECT_EQ(read(dir, &byte, 1), -1);
    EXPECT_EQ(errno, EISDIR);
    close(dir);
    Node key(KeyAt(0).path);
    EXPECT_EQ(Ioctl(key.fd(), HIDIOCGRAWINFO, &info), 0);
}

// A key's descriptor declares feature reports only: output reports, by ioctl
// or write, and input reports are refused, by the key and the mouse alike.
TEST_F(FreshKeyTest, OutputAndInputReportsAreRefused) {
    for (const std::string& path : {key_.path, KeyAt(2).path}) {
        SCOPED_TRACE(path);
        Node node(path);
        ASSERT_GE(node.fd(), 0);
        Bytes report = Request(kWrite);
        EXPECT_EQ(Ioctl(node.fd(), HIDIOCSOUTPUT(report.size()), report.data()), -EPIPE);
        EXPECT_EQ(write(node.fd(), report.data(), report.size()), -1);
        EXPECT_EQ(errno, EPIPE);
        EXPECT_EQ(Ioctl(node.fd(), HIDIOCGINPUT(report.size()), report.data()), -EPIPE);
    }
    EXPECT_TRUE(sim_.Log(key_.id).empty());
}

TEST_F(LauncherTest, DeviceThatIsNoKeyHasNoFeatureReports) {
    Node mouse(KeyAt(2).path);
    ASSERT_GE(mouse.fd(), 0);
    EXPECT_EQ(mouse.Send(Request(kWrite)), -EPIPE);
    Bytes answer = AnswerBuffer();
    EXPECT_EQ(mouse.Get(answer), -EPIPE);
    hidraw_devinfo info{};
    ASSERT_EQ(Ioctl(mouse.fd(), HIDIOCGRAWINFO, &info), 0);
    EXPECT_EQ(static_cast<std::uint16_t>(info.vendor), 0x046d);
    EXPECT_THROW(sim_.Log(2), SimClient::Refused);
}

TEST_F(LauncherTest, HotPlugAndUnplug) {
    const auto added = sim_.AddKey(0x3689, 0x8762, "HOTPLUG1");
    EXPECT_GT(added.id, 2);
    EXPECT_EQ(Enumerated(), Plugged(sim_));
    EXPECT_TRUE(Enumerated().count({added.path, 0x3689, 0x8762}));
    HidHandle device(added.path);
    ASSERT_NE(device.get(), nullptr);
    Node node(added.path);

    sim_.Remove(added.id);
    Bytes request = Request(kWrite);
    EXPECT_EQ(hid_send_feature_report(device.get(), request.data(), request.size()), -1);
    EXPECT_EQ(node.Send(request), -ENODEV);
    Bytes answer = AnswerBuffer();
    EXPECT_EQ(node.Get(answer), -ENODEV);
    int size = 0;
    EXPECT_EQ(Ioctl(node.fd(), HIDIOCGRDESCSIZE, &size), -ENODEV);
    EXPECT_EQ(hid_open_path(added.path.c_str()), nullptr);
    EXPECT_FALSE(PathExists(added.path));
    EXPECT_FALSE(PathExists(SysfsLinkOf(added.path)));
    EXPECT_FALSE(Enumerated().count({added.path, 0x3689, 0x8762}));
    EXPECT_THROW(sim_.Remove(added.id), SimClient::Refused);
    EXPECT_EQ(sim_.Log(added.id).size(), 0u);  // an unplugged key stays readable

    const auto next = sim_.AddOther();
    EXPECT_GT(next.id, added.id);  // ids are never reused
    EXPECT_TRUE(Enumerated().count({next.path, 0x046d, 0xc077}));
    sim_.Remove(next.id);
}

// A key plugged with another report length declares it in its descriptor
// (a report count one less: the id is not counted) and answers in reports
// of that length.
TEST_F(LauncherTest, KeyWithAnotherReportLength) {
    const auto added = sim_.AddKey(0x3689, 0x8762, "", 65);
    Node key(added.path);
    ASSERT_GE(key.fd(), 0);
    int size = 0;
    ASSERT_EQ(Ioctl(key.fd(), HIDIOCGRDESCSIZE, &size), 0);
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<std::uint32_t>(size);
    ASSERT_EQ(Ioctl(key.fd(), HIDIOCGRDESC, &descriptor), 0);
    const Bytes items(descriptor.value, descriptor.value + size);
    const Bytes count = {0x96, 64, 0};
    EXPECT_NE(std::search(items.begin(), items.end(), count.begin(), count.end()), items.end());

    Bytes request = Request(kWrite, {1, 2, 3, 4});
    request.resize(65);
    EXPECT_EQ(key.Send(request), 65);
    Bytes answer = AnswerBuffer();
    EXPECT_EQ(key.Get(answer), 65);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 5), (Bytes{1, 2, 3, 4, 0}));  // the register
    EXPECT_EQ(answer[65], 0);
    sim_.Remove(added.id);
}

TEST_F(FreshKeyTest, FaultsReachTheCallerThroughTheKernel) {
    struct Case {
        SimClient::Fault fault;
        bool on_send;
        int result;
    };
    const Case cases[] = {
        {SimClient::Fault::SendFails, true, -EIO},
        {SimClient::Fault::SendShort, true, static_cast<int>(kReport) - 1},
        {SimClient::Fault::GetFails, false, -EIO},
        {SimClient::Fault::GetEmpty, false, 0},
        {SimClient::Fault::Vanish, true, -ENODEV},  // last: the key is gone after it
    };
    Node node(key_.path);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        sim_.InjectFault(key_.id, c.fault);
        Bytes answer = AnswerBuffer();
        EXPECT_EQ(c.on_send ? node.Send(Request(kWrite)) : node.Get(answer), c.result);
    }
    EXPECT_FALSE(PathExists(key_.path));
    EXPECT_FALSE(Plugged(sim_).count({key_.path, 0x3689, 0x8762}));
}

TEST_F(FreshKeyTest, ExchangesOfTwoHandlesCollideOnlyWhenInterleaved) {
    Node a(key_.path);
    Node b(key_.path);
    sim_.ScriptAnswer(key_.id, {0xA1});
    sim_.ScriptAnswer(key_.id, {0xB1});
    a.Send(Request(kAnyCommand));
    EXPECT_EQ(a.Get()[0], 0xA1);
    b.Send(Request(kAnyCommand));
    EXPECT_EQ(b.Get()[0], 0xB1);
    EXPECT_EQ(sim_.Collisions(key_.id), 0u);

    sim_.ScriptAnswer(key_.id, {0xA2});
    a.Send(Request(kAnyCommand));
    EXPECT_EQ(b.Get()[0], 0xA2);  // B breaks in and takes A's answer
    EXPECT_EQ(sim_.Collisions(key_.id), 1u);
}

// Threads exchanging at once collide on a slow key unless a lock keeps their
// exchanges apart, which is what the kit's session lock is for.
TEST_F(FreshKeyTest, SessionLockKeepsConcurrentExchangesApart) {
    sim_.SetDelay(key_.id, std::chrono::milliseconds(2));
    auto run = [&](bool locked) {
        constexpr int kThreads = 4;
        constexpr int kRounds = 10;
        std::barrier start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                for (int i = 0; i < kRounds; ++i) {
                    auto lock = locked ? k5::platform::NamedLock::Acquire("sim_launcher_test") : std::nullopt;
                    Node node(key_.path);
                    node.Send(Request(kAnyCommand));
                    node.Get();
                }
            });
        }
        for (auto& t : threads) t.join();
    };
    const auto before = sim_.Collisions(key_.id);
    run(true);
    EXPECT_EQ(sim_.Collisions(key_.id), before);
    run(false);
    EXPECT_GT(sim_.Collisions(key_.id), before);
}

// More sends than libfuse serves by default sleep in a slow key's delay; an
// exchange with another key, and a close, still go through meanwhile.
TEST_F(FreshKeyTest, SlowKeyHoldsUpNoOtherDevice) {
    constexpr int kSlowSends = 16;
    sim_.SetDelay(key_.id, std::chrono::milliseconds(1500));
    std::atomic<int> done{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < kSlowSends; ++i) {
        slow.emplace_back([&] {
            Node node(key_.path);
            node.Send(Request(kAnyCommand));
            ++done;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let them reach the delay
    {
        Node other(KeyAt(0).path);
        ASSERT_EQ(other.Send(Request(kWrite, {1, 2, 3, 4})), static_cast<int>(kReport));
        other.Get();
    }
    EXPECT_EQ(done, 0);  // the slow sends were all still asleep
    for (auto& t : slow) t.join();
    EXPECT_EQ(done, kSlowSends);
}

TEST_F(FreshKeyTest, KeyRemovedDuringTheDelayRefusesTheSend) {
    sim_.SetDelay(key_.id, std::chrono::milliseconds(500));
    Node node(key_.path);
    int result = 0;
    std::thread send([&] { result = node.Send(Request(kWrite, {9, 9, 9, 9})); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the delay
    sim_.Remove(key_.id);
    send.join();
    EXPECT_EQ(result, -ENODEV);
    EXPECT_TRUE(sim_.Log(key_.id).empty());
    EXPECT_EQ(sim_.ReadRegion(key_.id, "data_register"), Bytes(4, 0));
}

TEST_F(FreshKeyTest, ControlRefusesMalformedRequestsAndGoesOn) {
    const std::string id = std::to_string(key_.id);
    const std::string lines[] = {
        "",
        "bogus",
        "add",
        "add mouse",
        "add key vid=zz",
        "add key vid=0x10000",
        "add key vid=1 vid=2",
        "add key colour=red",
        "add other serial=X",
        "add other report=65",
        "add key report=x",
        "remove",
        "remove abc",
        "remove 99999999999999999999",
        "remove 1000",
        "list extra",
        "script " + id,
        "script " + id + " abc",
        "script " + id + " zz",
        "script 2 00",
        "script " + id + " 00 cmd=100",
        "fault " + id + " meltdown",
        "delay " + id + " -1",
        "delay " + id + " 99999999",
        "region " + id + " nothing",
        "region-set " + id + " data_register 3 0102",
        "region-set " + id + " data_register 18446744073709551615 01",
        "region-set " + id + " data_register x 00",
        "collisions",
        "log 1000",
        "add key report=1",
        "add key report=4097",
        "add drive key=1000",
        "add drive key=2",
        "add drive name=sdz",
        "add drive name=hidraw0",
        "add drive clusters=0",
        "add drive cluster-sectors=3",
        "add drive removable=2",
        "drive " + id + " inquiry",
        "drive-set 1000 mode-sense 0 00",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_THROW(sim_.Request(line), SimClient::Refused);
    }
    EXPECT_EQ(sim_.List().size(), 4u);
    EXPECT_EQ(sim_.ReadRegion(key_.id, "data_register"), Bytes(4, 0));
}

std::string FirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// An SG_IO INQUIRY of 36 bytes: its result (or -errno), SCSI status and data.
int Inquiry(int fd, std::uint8_t* status, Bytes* data) {
    unsigned char cdb[6] = {0x12, 0, 0, 0, 36, 0};
    unsigned char sense[24] = {};
    data->assign(36, 0);
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.dxfer_len = 36;
    io.dxferp = data->data();
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = 1000;
    const int result = Ioctl(fd, SG_IO, &io);
    *status = io.status;
    return result;
}

// A disk appears as a block node, in sysfs, and answers SG_IO through the
// preload library; SG_IO elsewhere reaches the kernel as it would.
TEST_F(FreshKeyTest, DrivesAreBlockNodesThatAnswerSgIo) {
    SimClient::DriveOptions options;
    options.key = key_.id;
    const auto drive = sim_.AddDrive(options);
    const std::string name = drive.path.substr(drive.path.rfind('/') + 1);
    EXPECT_EQ(FirstLine("/sys/block/" + name + "/removable"), "1");
    EXPECT_EQ(FirstLine("/sys/block/" + name + "/device/vendor"), "Orbi.");
    EXPECT_EQ(FirstLine("/sys/block/" + name + "/device/model"), "TallenMir,");
    options.name = name;
    EXPECT_THROW(sim_.AddDrive(options), SimClient::Refused) << "two disks of one name";
    {
        Node disk(drive.path);
        ASSERT_GE(disk.fd(), 0);
        std::uint8_t status = 0xFF;
        Bytes data;
        ASSERT_EQ(Inquiry(disk.fd(), &status, &data), 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 13), "Orbi.");
        Node hidraw(key_.path);
        EXPECT_EQ(Inquiry(hidraw.fd(), &status, &data), -ENOTTY);
        Node null("/dev/null");
        EXPECT_LT(Inquiry(null.fd(), &status, &data), 0);
        sim_.Remove(drive.id);
        EXPECT_EQ(Inquiry(disk.fd(), &status, &data), -ENODEV);
    }
    EXPECT_FALSE(PathExists(drive.path));
    EXPECT_FALSE(PathExists("/sys/block/" + name));
}

// A raw connection to the control socket; -1 when it cannot be made.
int ConnectControl() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, std::getenv("K5SIM_CONTROL"), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(LauncherTest, ControlAnswersLinesAsAShellSendsThem) {
    const int fd = ConnectControl();
    ASSERT_GE(fd, 0);
    // Two requests in one write, one ending in CR LF, and a last one without
    // its newline before the writer closes.
    const std::string requests = "collisions 0\r\nregions 0\nregion 0 data_register";
    ASSERT_EQ(write(fd, requests.data(), requests.size()), static_cast<ssize_t>(requests.size()));
    shutdown(fd, SHUT_WR);
    std::string answers;
    char chunk[256];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) answers.append(chunk, static_cast<std::size_t>(got));
    close(fd);
    std::string expected = "ok 1\n" + std::to_string(sim_.Collisions(0)) + "\n";
    const auto names = sim_.RegionNames(0);
    expected += "ok " + std::to_string(names.size()) + "\n";
    for (const auto& name : names) expected += name + "\n";
    expected += "ok 1\n" + sim_.Request("region 0 data_register")[0] + "\n";
    EXPECT_EQ(answers, expected);
}

// A client that sends requests and never reads its answers is dropped once
// its socket is full, and the others are still answered.
TEST_F(LauncherTest, ClientThatDoesNotReadStallsNoOther) {
    const int stalled = ConnectControl();
    ASSERT_GE(stalled, 0);
    const std::string request = "region 0 cal_area\n";  // some 4 KiB of answer each
    for (int i = 0; i < 2000; ++i) {
        if (send(stalled, request.data(), request.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) break;
    }
    auto listed = std::async(std::launch::async, [this] { return sim_.List().size(); });
    const bool answered = listed.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    close(stalled);  // lets a server that waits on it go on, so the test ends either way
    EXPECT_TRUE(answered);
    EXPECT_EQ(listed.get(), 3u);
}

}  // namespace
