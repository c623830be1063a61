#include "sim_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "common/wire_text.h"

namespace k5sim {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

class Connection {
public:
    explicit Connection(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) Fail(std::string("cannot make a socket: ") + std::strerror(errno));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) Fail("control socket path too long: " + path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const int error = errno;
            close(fd_);
            Fail("cannot connect to the control socket " + path + ": " + std::strerror(error));
        }
    }
    ~Connection() { close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Send(std::string_view text) {
        while (!text.empty()) {
            const ssize_t sent = send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) Fail(std::string("cannot send to the control socket: ") + std::strerror(errno));
            text.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    std::string ReadLine() {
        std::size_t newline;
        while ((newline = buffered_.find('\n')) == std::string::npos) {
            std::array<char, 65536> chunk;
            const ssize_t got = recv(fd_, chunk.data(), chunk.size(), 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) Fail("the control server closed the connection");
            buffered_.append(chunk.data(), static_cast<std::size_t>(got));
        }
        std::string line = buffered_.substr(0, newline);
        buffered_.erase(0, newline + 1);
        return line;
    }

private:
    int fd_;
    std::string buffered_;
};

std::uint64_t Number(std::string_view word, const std::string& line) {
    auto value = wire::ParseDecimal(word);
    if (!value) Fail("bad number in answer '" + line + "'");
    return *value;
}

// The value of a "name=value" word.
std::string_view Field(std::string_view word, std::string_view name, const std::string& line) {
    if (!word.starts_with(name) || word.size() <= name.size() || word[name.size()] != '=') {
        Fail("bad answer line '" + line + "'");
    }
    return word.substr(name.size() + 1);
}

std::string Id(int id) { return std::to_string(id); }

const char* FaultWord(SimClient::Fault fault) {
    switch (fault) {
        case SimClient::Fault::SendFails:
            return "send-fail";
        case SimClient::Fault::SendShort:
            return "send-short";
        case SimClient::Fault::SendTimesOut:
            return "send-timeout";
        case SimClient::Fault::GetFails:
            return "get-fail";
        case SimClient::Fault::GetEmpty:
            return "get-empty";
        case SimClient::Fault::GetTimesOut:
            return "get-timeout";
        case SimClient::Fault::Vanish:
            return "vanish";
    }
    return "";
}

std::vector<std::uint8_t> ParseBytes(std::string_view word, const std::string& line) {
    auto bytes = wire::ParseHex(word);
    if (!bytes) Fail("bad hex in answer '" + line + "'");
    return std::move(*bytes);
}

SimClient::LogEntry ParseLogEntry(const std::string& line) {
    const auto words = wire::Words(line);
    if (words.size() != 5) Fail("bad log line '" + line + "'");
    SimClient::LogEntry entry{};
    entry.seq = Number(words[0], line);
    entry.handle = Number(Field(words[1], "fh", line), line);
    entry.pid = static_cast<int>(Number(Field(words[2], "pid", line), line));
    const std::string_view direction = words[3];
    entry.is_set = direction == "set" || direction == "scsi-send";
    entry.via_drive = direction.starts_with("scsi-");
    if (!entry.is_set && direction != "get" && direction != "scsi-receive") Fail("bad log line '" + line + "'");
    entry.report = ParseBytes(words[4], line);
    return entry;
}

SimClient::Device ParseDevice(const std::string& line) {
    const auto words = wire::Words(line);
    if (words.size() != 5 || (words[1] != "key" && words[1] != "other" && words[1] != "drive")) {
        Fail("bad device line '" + line + "'");
    }
    auto vid = wire::ParseHexNumber(words[2]);
    auto pid = wire::ParseHexNumber(words[3]);
    if (!vid || !pid) Fail("bad device line '" + line + "'");
    return {static_cast<int>(Number(words[0], line)), words[1] == "key", static_cast<std::uint16_t>(*vid),
            static_cast<std::uint16_t>(*pid), std::string(words[4])};
}

std::string OneLine(const std::vector<std::string>& lines, const std::string& request) {
    if (lines.size() != 1) Fail("expected one line in answer to '" + request + "'");
    return lines[0];
}

}  // namespace

SimClient::SimClient(std::string socket_path) : socket_path_(std::move(socket_path)) {}

SimClient SimClient::FromEnvironment() {
    const char* path = std::getenv("K5SIM_CONTROL");
    if (path == nullptr || *path == '\0') {
        throw std::runtime_error("K5SIM_CONTROL is not set: run this program under k5sim");
    }
    return SimClient(path);
}

std::vector<std::string> SimClient::Request(const std::string& line) {
    if (line.find('\n') != std::string::npos) throw Refused("a request is one line");
    Connection connection(socket_path_);
    connection.Send(line + "\n");
    const std::string status = connection.ReadLine();
    if (status.starts_with("err ")) throw Refused(status.substr(4));
    const auto words = wire::Words(status);
    if (words.size() != 2 || words[0] != "ok") Fail("bad answer '" + status + "'");
    const std::uint64_t count = Number(words[1], status);
    std::vector<std::string> lines;
    for (std::uint64_t i = 0; i < count; ++i) lines.push_back(connection.ReadLine());
    return lines;
}

SimClient::Device SimClient::Added(const std::string& line, bool is_key, std::uint16_t vid, std::uint16_t pid) {
    const std::string answer = OneLine(Request(line), line);
    const auto words = wire::Words(answer);
    if (words.size() != 2) Fail("bad answer '" + answer + "'");
    return {static_cast<int>(Number(words[0], answer)), is_key, vid, pid, std::string(words[1])};
}

SimClient::Device SimClient::AddKey(std::uint16_t vid, std::uint16_t pid, const std::string& serial,
                                    unsigned report_length) {
    std::string line = "add key vid=" + wire::HexId(vid) + " pid=" + wire::HexId(pid) +
                       " report=" + std::to_string(report_length);
    if (!serial.empty()) line += " serial=" + serial;
    return Added(line, true, vid, pid);
}

SimClient::Device SimClient::AddOther(std::uint16_t vid, std::uint16_t pid) {
    return Added("add other vid=" + wire::HexId(vid) + " pid=" + wire::HexId(pid), false, vid, pid);
}

SimClient::Device SimClient::AddDrive(const DriveOptions& options) {
    std::string line = "add drive clusters=" + std::to_string(options.clusters) +
                       " cluster-sectors=" + std::to_string(options.cluster_sectors) +
                       " removable=" + (options.removable ? "1" : "0");
    if (options.key) line += " key=" + Id(*options.key);
    if (!options.name.empty()) line += " name=" + options.name;
    return Added(line, false, 0, 0);
}

std::vector<std::uint8_t> SimClient::DriveField(int id, const std::string& field) {
    const std::string request = "drive " + Id(id) + " " + field;
    const std::string line = OneLine(Request(request), request);
    return ParseBytes(line, line);
}

void SimClient::SetDriveField(int id, const std::string& field, std::size_t offset,
                              const std::vector<std::uint8_t>& bytes) {
    Request("drive-set " + Id(id) + " " + field + " " + std::to_string(offset) + " " + wire::Hex(bytes));
}

void SimClient::Remove(int id) { Request("remove " + Id(id)); }

std::vector<SimClient::Device> SimClient::List() {
    std::vector<Device> devices;
    for (const std::string& line : Request("list")) devices.push_back(ParseDevice(line));
    return devices;
}

void SimClient::ScriptAnswer(int id, const std::vector<std::uint8_t>& answer, std::optional<std::uint8_t> command) {
    std::string line = "script " + Id(id) + " " + wire::Hex(answer);
    if (command) line += " cmd=" + wire::Hex(std::vector<std::uint8_t>{*command});
    Request(line);
}

void SimClient::InjectFault(int id, Fault fault) { Request("fault " + Id(id) + " " + FaultWord(fault)); }

void SimClient::SetDelay(int id, std::chrono::milliseconds delay) {
    Request("delay " + Id(id) + " " + std::to_string(delay.count()));
}

std::vector<SimClient::LogEntry> SimClient::Log(int id) {
    std::vector<LogEntry> entries;
    for (const std::string& line : Request("log " + Id(id))) entries.push_back(ParseLogEntry(line));
    return entries;
}

void SimClient::ClearLog(int id) { Request("log-clear " + Id(id)); }

std::uint64_t SimClient::Collisions(int id) {
    const std::string request = "collisions " + Id(id);
    const std::string line = OneLine(Request(request), request);
    return Number(line, line);
}

std::vector<std::uint8_t> SimClient::ReadRegion(int id, const std::string& name) {
    const std::string request = "region " + Id(id) + " " + name;
    const std::string line = OneLine(Request(request), request);
    return ParseBytes(line, line);
}

void SimClient::WriteRegion(int id, const std::string& name, std::size_t offset,
                            const std::vector<std::uint8_t>& bytes) {
    Request("region-set " + Id(id) + " " + name + " " + std::to_string(offset) + " " + wire::Hex(bytes));
}

std::vector<std::string> SimClient::RegionNames(int id) { return Request("regions " + Id(id)); }

}  // namespace k5sim
