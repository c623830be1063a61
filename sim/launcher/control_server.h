// The control socket: a Unix stream socket that takes request lines and
// sends each answer back before reading the next line. Several clients may be
// connected at once; one thread of its own serves them all, and drops a client
// that does not take an answer within a few seconds.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace k5sim {

class ControlServer {
public:
    using Answerer = std::function<std::string(std::string_view line)>;

    // Listens at `path`; throws SimError when it cannot.
    ControlServer(std::string path, Answerer answer);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    const std::string& Path() const { return path_; }
    void Stop();

private:
    struct Client {
        int fd;
        std::string pending;  // received, not yet a whole line
    };

    void Serve();
    // False when the client is done with or has to be dropped.
    bool ServeClient(Client& client) const;

    const std::string path_;
    const Answerer answer_;
    int listen_fd_ = -1;
    int stop_fd_ = -1;
    std::thread thread_;
};

}  // namespace k5sim
