#include "launcher/control_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "launcher/sim_error.h"

namespace k5sim {
namespace {

// Long enough for any report in hex; a client that sends more without a
// newline is cut off rather than allowed to fill memory.
constexpr std::size_t kMaxLine = 1 << 20;
// How long a client gets to take each answer. One thread serves every client,
// so one that stops reading is dropped rather than left to stall the others
// and Stop().
constexpr auto kSendTimeout = std::chrono::seconds(2);

using Deadline = std::chrono::steady_clock::time_point;

// False when the deadline passes or the server is stopping first.
bool AwaitRoom(int fd, int stop_fd, Deadline deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fds[] = {{fd, POLLOUT, 0}, {stop_fd, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0) return errno == EINTR;
    return ready > 0 && fds[1].revents == 0;
}

bool SendAll(int fd, std::string_view text, int stop_fd) {
    const Deadline deadline = std::chrono::steady_clock::now() + kSendTimeout;
    while (!text.empty()) {
        const ssize_t sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            text.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        const int error = sent < 0 ? errno : EPIPE;
        if (error == EINTR) continue;
        if (error != EAGAIN || !AwaitRoom(fd, stop_fd, deadline)) return false;
    }
    return true;
}

int Listen(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) throw SimError("control socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) ThrowSystemError("cannot make the control socket");
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
        close(fd);
        ThrowSystemError("cannot listen at " + path);
    }
    return fd;
}

}  // namespace

ControlServer::ControlServer(std::string path, Answerer answer)
    : path_(std::move(path)), answer_(std::move(answer)), listen_fd_(Listen(path_)) {
    stop_fd_ = eventfd(0, EFD_CLOEXEC);
    if (stop_fd_ < 0) {
        close(listen_fd_);
        ThrowSystemError("cannot make an eventfd");
    }
    thread_ = std::thread([this] { Serve(); });
}

ControlServer::~ControlServer() { Stop(); }

void ControlServer::Stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    (void)!write(stop_fd_, &one, sizeof one);  // cannot fail: the counter is far from full
    thread_.join();
    close(stop_fd_);
    close(listen_fd_);
}

void ControlServer::Serve() {
    std::vector<Client> clients;
    while (true) {
        std::vector<pollfd> fds = {{stop_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) break;
        // Backwards, so that dropping a client leaves the others' places; one
        // accepted below joins the next round.
        for (std::size_t i = fds.size() - 1; i >= 2; --i) {
            if (fds[i].revents == 0 || ServeClient(clients[i - 2])) continue;
            close(clients[i - 2].fd);
            clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i - 2));
        }
        if (fds[1].revents & POLLIN) {
            const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) clients.push_back({fd, {}});
        }
    }
    for (const Client& c : clients) close(c.fd);
}

bool ControlServer::ServeClient(Client& client) const {
    std::array<char, 65536> buffer;
    const ssize_t got = recv(client.fd, buffer.data(), buffer.size(), 0);
    if (got < 0) return errno == EINTR;
    if (got == 0) {
        // A last line without its newline is still answered.
        if (!client.pending.empty()) SendAll(client.fd, answer_(client.pending), stop_fd_);
        return false;
    }
    client.pending.append(buffer.data(), static_cast<std::size_t>(got));
    std::size_t newline;
    while ((newline = client.pending.find('\n')) != std::string::npos) {
        std::string_view line(client.pending.data(), newline);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!SendAll(client.fd, answer_(line), stop_fd_)) return false;
        client.pending.erase(0, newline + 1);
    }
    if (client.pending.size() > kMaxLine) {
        SendAll(client.fd, "err request line too long\n", stop_fd_);
        return false;
    }
    return true;
}

}  // namespace k5sim
