// The C++ client of k5sim's control socket, for tests running inside k5sim.
// Each call is one request on a connection of its own, so a client may be
// copied and used from several threads. Every failure throws
// std::runtime_error: a request the server refused as SimClient::Refused,
// with the server's message, anything else (no socket, a broken connection,
// an answer out of form) as std::runtime_error itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace k5sim {

class SimClient {
public:
    class Refused : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit SimClient(std::string socket_path);
    static SimClient FromEnvironment();  // K5SIM_CONTROL; throws std::runtime_error if unset

    struct Device {
        int id;
        bool is_key;
        std::uint16_t vid, pid;
        std::string path;
    };
    // An empty serial gets one made from the id; report_length is that of
    // both feature reports, the report id included.
    Device AddKey(std::uint16_t vid = 0x3689, std::uint16_t pid = 0x8762, const std::string& serial = {},
                  unsigned report_length = 257);
    Device AddOther(std::uint16_t vid = 0x046d, std::uint16_t pid = 0xc077);
    // A disk: a key's drive when it names a key, else a plain disk; the
    // defaults are a key drive's volume, 344 clusters of one sector.
    struct DriveOptions {
        std::optional<int> key;
        unsigned clusters = 344;
        unsigned cluster_sectors = 1;
        bool removable = true;
        std::string name;  // sda..sdx, fd0, fd1; empty: the first free sdX
    };
    Device AddDrive(const DriveOptions& options);
    // A drive's own answers, "inquiry" (36 bytes) or "mode-sense" (12 bytes).
    std::vector<std::uint8_t> DriveField(int id, const std::string& field);
    void SetDriveField(int id, const std::string& field, std::size_t offset, const std::vector<std::uint8_t>& bytes);
    void Remove(int id);
    std::vector<Device> List();

    // The next request (with that command code, if given) is answered with
    // exactly these bytes; scripts queue in order.
    void ScriptAnswer(int id, const std::vector<std::uint8_t>& answer, std::optional<std::uint8_t> command = {});
    enum class Fault { SendFails, SendShort, SendTimesOut, GetFails, GetEmpty, GetTimesOut, Vanish };
    void InjectFault(int id, Fault fault);
    void SetDelay(int id, std::chrono::milliseconds delay);

    struct LogEntry {
        std::uint64_t seq, handle;
        int pid;
        bool is_set;     // host to key; else a get
        bool via_drive;  // a vendor SCSI command on the key's drive; else a feature report
        std::vector<std::uint8_t> report;
    };
    std::vector<LogEntry> Log(int id);
    void ClearLog(int id);
    std::uint64_t Collisions(int id);
    std::vector<std::uint8_t> ReadRegion(int id, const std::string& name);
    void WriteRegion(int id, const std::string& name, std::size_t offset, const std::vector<std::uint8_t>& bytes);
    std::vector<std::string> RegionNames(int id);

    // One raw request line; the answer's data lines.
    std::vector<std::string> Request(const std::string& line);

private:
    Device Added(const std::string& line, bool is_key, std::uint16_t vid, std::uint16_t pid);

    std::string socket_path_;
};

}  // namespace k5sim
