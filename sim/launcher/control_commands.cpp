#include "launcher/control_commands.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

#include "common/wire_text.h"
#include "launcher/sim_error.h"

namespace k5sim {
namespace {

using Lines = std::vector<std::string>;
using Args = std::vector<std::string_view>;

constexpr std::uint64_t kMaxDelayMs = 60'000;

class BadRequest : public std::runtime_error {
public:
    explicit BadRequest(const std::string& what) : std::runtime_error(what) {}
};

std::string Quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

unsigned DeviceId(std::string_view word) {
    auto id = wire::ParseDecimal(word);
    if (!id || *id > std::numeric_limits<unsigned>::max()) throw BadRequest("bad device id " + Quoted(word));
    return static_cast<unsigned>(*id);
}

std::uint64_t Decimal(std::string_view word, const char* what) {
    auto value = wire::ParseDecimal(word);
    if (!value) throw BadRequest(std::string("bad ") + what + " " + Quoted(word));
    return *value;
}

std::uint64_t HexNumber(std::string_view word, std::uint64_t max, const char* what) {
    auto value = wire::ParseHexNumber(word);
    if (!value || *value > max) throw BadRequest(std::string("bad ") + what + " " + Quoted(word));
    return *value;
}

Bytes HexBytes(std::string_view word) {
    auto bytes = wire::ParseHex(word);
    if (!bytes) throw BadRequest("bad hex bytes " + Quoted(word));
    return std::move(*bytes);
}

// The key=value words of a request, each name allowed once.
std::vector<std::pair<std::string_view, std::string_view>> Options(const Args& args, std::size_t from,
                                                                   std::span<const std::string_view> allowed) {
    std::vector<std::pair<std::string_view, std::string_view>> options;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::size_t equals = args[i].find('=');
        const std::string_view name = args[i].substr(0, equals);
        const bool known = std::find(allowed.begin(), allowed.end(), name) != allowed.end();
        const bool repeated = std::any_of(options.begin(), options.end(), [&](auto& o) { return o.first == name; });
        if (equals == std::string_view::npos || !known || repeated) throw BadRequest("bad option " + Quoted(args[i]));
        options.emplace_back(name, args[i].substr(equals + 1));
    }
    return options;
}

// Serials go into sysfs and uevent lines: visible ASCII only, of USB length.
std::string Serial(std::string_view word) {
    constexpr std::size_t kMaxSerial = 126;
    const bool visible = std::all_of(word.begin(), word.end(), [](char c) { return c > ' ' && c < 0x7F; });
    if (word.empty() || word.size() > kMaxSerial || !visible) throw BadRequest("bad serial " + Quoted(word));
    return std::string(word);
}

// A key's feature report length, its id included: what hidraw can carry
// and a report count item can declare.
unsigned ReportLength(std::string_view word) {
    const std::uint64_t length = Decimal(word, "report length");
    if (length < 2 || length > 4096) throw BadRequest("bad report length " + Quoted(word) + ": 2 to 4096");
    return static_cast<unsigned>(length);
}

const char* KindWord(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Key:
            return "key";
        case DeviceKind::Other:
            return "other";
        case DeviceKind::Drive:
            return "drive";
    }
    return "?";
}

const char* DirectionWord(Direction direction) {
    switch (direction) {
        case Direction::Set:
            return "set";
        case Direction::Get:
            return "get";
        case Direction::DriveSend:
            return "scsi-send";
        case Direction::DriveReceive:
            return "scsi-receive";
    }
    return "?";
}

std::shared_ptr<EmulatedKey> KeyArg(DeviceBay& bay, std::string_view word) { return bay.Key(DeviceId(word)); }

unsigned Count(std::string_view word, const char* what) {
    const std::uint64_t value = Decimal(word, what);
    if (value > std::numeric_limits<unsigned>::max()) throw BadRequest(std::string("bad ") + what + " " + Quoted(word));
    return static_cast<unsigned>(value);
}

PlugRequest DriveRequestOf(const Args& args) {
    static constexpr std::array<std::string_view, 5> kDriveOptions = {"key", "clusters", "cluster-sectors",
                                                                       "removable", "name"};
    PlugRequest request;
    request.kind = DeviceKind::Drive;
    DriveRequest& drive = request.drive;
    for (const auto& [name, value] : Options(args, 1, kDriveOptions)) {
        if (name == "key") drive.key = DeviceId(value);
        if (name == "clusters") drive.clusters = Count(value, "cluster count");
        if (name == "cluster-sectors") drive.cluster_sectors = Count(value, "sectors per cluster");
        if (name == "removable") {
            if (value != "0" && value != "1") throw BadRequest("bad removable " + Quoted(value) + ": 0 or 1");
            drive.removable = value == "1";
        }
        if (name == "name") drive.name = std::string(value);
    }
    return request;
}

Lines Add(DeviceBay& bay, const Args& args) {
    PlugRequest request;
    if (args[0] == "key") {
        request.kind = DeviceKind::Key;
    } else if (args[0] == "other") {
        request.kind = DeviceKind::Other;
    } else if (args[0] == "drive") {
        const PluggedDevice device = bay.Plug(DriveRequestOf(args));
        return {std::to_string(device.id) + " " + device.path};
    } else {
        throw BadRequest("bad device kind " + Quoted(args[0]) + ": key, other or drive");
    }
    static constexpr std::array<std::string_view, 4> kKeyOptions = {"vid", "pid", "serial", "report"};
    static constexpr std::array<std::string_view, 2> kOtherOptions = {"vid", "pid"};
    const auto allowed = request.kind == DeviceKind::Key ? std::span<const std::string_view>(kKeyOptions)
                                                         : std::span<const std::string_view>(kOtherOptions);
    for (const auto& [name, value] : Options(args, 1, allowed)) {
        if (name == "vid") request.vendor = static_cast<std::uint16_t>(HexNumber(value, 0xFFFF, "vid"));
        if (name == "pid") request.product = static_cast<std::uint16_t>(HexNumber(value, 0xFFFF, "pid"));
        if (name == "serial") request.serial = Serial(value);
        if (name == "report") request.report_length = ReportLength(value);
    }
    const PluggedDevice device = bay.Plug(request);
    return {std::to_string(device.id) + " " + device.path};
}

Lines Remove(DeviceBay& bay, const Args& args) {
    bay.Unplug(DeviceId(args[0]));
    return {};
}

Lines List(DeviceBay& bay, const Args&) {
    Lines lines;
    for (const PluggedDevice& d : bay.Present()) {
        lines.push_back(std::to_string(d.id) + " " + KindWord(d.kind) + " " + wire::HexId(d.vendor) + " " +
                        wire::HexId(d.product) + " " + d.path);
    }
    return lines;
}

Lines Script(DeviceBay& bay, const Args& args) {
    auto key = KeyArg(bay, args[0]);
    Bytes answer = HexBytes(args[1]);
    std::optional<std::uint8_t> command;
    static constexpr std::array<std::string_view, 1> kScriptOptions = {"cmd"};
    for (const auto& [name, value] : Options(args, 2, kScriptOptions)) {
        command = static_cast<std::uint8_t>(HexNumber(value, 0xFF, "command code"));
    }
    key->ScriptAnswer(std::move(answer), command);
    return {};
}

Lines InjectFault(DeviceBay& bay, const Args& args) {
    static constexpr std::array<std::pair<std::string_view, Fault>, 7> kFaults = {{
        {"send-fail", Fault::SendFails},
        {"send-short", Fault::SendShort},
        {"send-timeout", Fault::SendTimesOut},
        {"get-fail", Fault::GetFails},
        {"get-empty", Fault::GetEmpty},
        {"get-timeout", Fault::GetTimesOut},
        {"vanish", Fault::Vanish},
    }};
    auto key = KeyArg(bay, args[0]);
    auto it = std::find_if(kFaults.begin(), kFaults.end(), [&](const auto& f) { return f.first == args[1]; });
    if (it == kFaults.end()) throw BadRequest("bad fault " + Quoted(args[1]));
    key->InjectFault(it->second);
    return {};
}

Lines Delay(DeviceBay& bay, const Args& args) {
    auto key = KeyArg(bay, args[0]);
    const std::uint64_t ms = Decimal(args[1], "delay");
    if (ms > kMaxDelayMs) throw BadRequest("delay above " + std::to_string(kMaxDelayMs) + " ms");
    key->SetDelay(std::chrono::milliseconds(ms));
    return {};
}

Lines Log(DeviceBay& bay, const Args& args) {
    Lines lines;
    for (const LogEntry& e : KeyArg(bay, args[0])->Log()) {
        lines.push_back(std::to_string(e.seq) + " fh=" + std::to_string(e.handle) + " pid=" + std::to_string(e.pid) +
                        " " + DirectionWord(e.direction) + " " + wire::Hex(e.report));
    }
    return lines;
}

Lines ClearLog(DeviceBay& bay, const Args& args) {
    KeyArg(bay, args[0])->ClearLog();
    return {};
}

Lines Collisions(DeviceBay& bay, const Args& args) { return {std::to_string(KeyArg(bay, args[0])->Collisions())}; }

Lines Region(DeviceBay& bay, const Args& args) {
    return {wire::Hex(KeyArg(bay, args[0])->ReadRegion(std::string(args[1])))};
}

Lines RegionSet(DeviceBay& bay, const Args& args) {
    auto key = KeyArg(bay, args[0]);
    const std::uint64_t offset = Decimal(args[2], "offset");
    key->WriteRegion(std::string(args[1]), static_cast<std::size_t>(offset), HexBytes(args[3]));
    return {};
}

Lines Regions(DeviceBay& bay, const Args& args) { return KeyArg(bay, args[0])->RegionNames(); }

// A drive's own answers: its INQUIRY data or its MODE SENSE(6) data.
std::span<std::uint8_t> DriveField(DriveIdentity& identity, std::string_view name) {
    if (name == "inquiry") return identity.inquiry;
    if (name == "mode-sense") return identity.mode_sense;
    throw BadRequest("bad drive field " + Quoted(name) + ": inquiry or mode-sense");
}

Lines DriveGet(DeviceBay& bay, const Args& args) {
    DriveIdentity identity = bay.Drive(DeviceId(args[0]))->Identity();
    const auto field = DriveField(identity, args[1]);
    return {wire::Hex(Bytes(field.begin(), field.end()))};
}

Lines DriveSet(DeviceBay& bay, const Args& args) {
    auto drive = bay.Drive(DeviceId(args[0]));
    DriveIdentity identity = drive->Identity();
    const auto field = DriveField(identity, args[1]);
    const std::uint64_t offset = Decimal(args[2], "offset");
    const Bytes bytes = HexBytes(args[3]);
    if (offset > field.size() || bytes.size() > field.size() - offset) {
        throw BadRequest("bytes past the end of the drive's " + std::string(args[1]) + " (" +
                         std::to_string(field.size()) + " bytes)");
    }
    std::copy(bytes.begin(), bytes.end(), field.begin() + static_cast<std::ptrdiff_t>(offset));
    drive->SetIdentity(identity);
    return {};
}

struct Verb {
    std::string_view name;
    std::size_t min_args;
    std::size_t max_args;
    const char* usage;
    Lines (*answer)(DeviceBay&, const Args&);
};

constexpr std::array<Verb, 14> kVerbs = {{
    {"add", 1, 6,
     "add key|other [vid=HEX] [pid=HEX] [serial=TEXT] [report=N] | add drive [key=ID] [clusters=N] [cluster-sectors=N] "
     "[removable=0|1] [name=NAME]",
     Add},
    {"remove", 1, 1, "remove ID", Remove},
    {"list", 0, 0, "list", List},
    {"script", 2, 3, "script ID HEX [cmd=HEX]", Script},
    {"fault", 2, 2, "fault ID send-fail|send-short|send-timeout|get-fail|get-empty|get-timeout|vanish", InjectFault},
    {"delay", 2, 2, "delay ID MS", Delay},
    {"log", 1, 1, "log ID", Log},
    {"log-clear", 1, 1, "log-clear ID", ClearLog},
    {"collisions", 1, 1, "collisions ID", Collisions},
    {"region", 2, 2, "region ID NAME", Region},
    {"region-set", 4, 4, "region-set ID NAME OFFSET HEX", RegionSet},
    {"regions", 1, 1, "regions ID", Regions},
    {"drive", 2, 2, "drive ID inquiry|mode-sense", DriveGet},
    {"drive-set", 4, 4, "drive-set ID inquiry|mode-sense OFFSET HEX", DriveSet},
}};

Lines Dispatch(DeviceBay& bay, std::string_view line) {
    Args words = wire::Words(line);
    if (words.empty()) throw BadRequest("empty request");
    auto verb = std::find_if(kVerbs.begin(), kVerbs.end(), [&](const Verb& v) { return v.name == words[0]; });
    if (verb == kVerbs.end()) throw BadRequest("unknown request " + Quoted(words[0]));
    Args args(words.begin() + 1, words.end());
    if (args.size() < verb->min_args || args.size() > verb->max_args) {
        throw BadRequest(std::string("usage: ") + verb->usage);
    }
    return verb->answer(bay, args);
}

std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

std::string AnswerControlLine(DeviceBay& bay, std::string_view line) {
    try {
        const Lines lines = Dispatch(bay, line);
        std::string answer = "ok " + std::to_string(lines.size()) + "\n";
        for (const std::string& l : lines) answer += l + "\n";
        return answer;
    } catch (const std::exception& e) {
        return "err " + OneLine(e.what()) + "\n";
    }
}

}  // namespace k5sim
