// k5sim-control: the control socket's requests from a shell, for scripts and
// applications' tests run under k5sim. It speaks through SimClient, so the
// protocol has one home.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "sim_client.h"

namespace {

// The exit statuses, as --help gives them.
constexpr int kAnswered = 0;
constexpr int kRefused = 1;
constexpr int kBadUse = 2;
constexpr int kNoAnswer = 3;

constexpr std::string_view kUsage = R"(Usage: k5sim-control [REQUEST...]
       k5sim-control --help

Sends each REQUEST, one argument each (quote one of several words), to the
control socket of the k5sim it runs under ($K5SIM_CONTROL), in order, and
prints the data lines of each answer on stdout. Without REQUEST it reads the
requests from stdin, one a line, skipping blank lines. sim/README.md lists
the requests and their answers (installed as share/doc/k5kit/sim/README.md).

The first request refused ends it, its message on stderr; the requests after
it are not sent.

Exit status:
  0  every request answered
  1  a request refused
  2  bad use (an unknown option)
  3  no answer: K5SIM_CONTROL unset, nothing listening there, a broken
     connection, or answers that could not be written
)";

bool Blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// Throws as SimClient does; answers go out as they come, so that a script
// reading them through a pipe need not wait for the last request.
void Send(k5sim::SimClient& client, const std::string& request) {
    for (const std::string& line : client.Request(request)) std::cout << line << '\n';
    std::cout.flush();
    if (!std::cout) throw std::runtime_error("cannot write the answers");
}

int Run(const std::vector<std::string>& requests) {
    std::string request;
    try {
        k5sim::SimClient client = k5sim::SimClient::FromEnvironment();
        for (const std::string& each : requests) {
            request = each;
            Send(client, request);
        }
        if (!requests.empty()) return kAnswered;
        while (std::getline(std::cin, request)) {
            if (request.ends_with('\r')) request.pop_back();
            if (!Blank(request)) Send(client, request);
        }
        return kAnswered;
    } catch (const k5sim::SimClient::Refused& e) {
        std::cerr << "k5sim-control: refused '" << request << "': " << e.what() << '\n';
        return kRefused;
    } catch (const std::exception& e) {
        std::cerr << "k5sim-control: " << e.what() << '\n';
        return kNoAnswer;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--help") {
            std::cout << kUsage;
            return std::cout.flush() ? kAnswered : kNoAnswer;
        }
        if (arg.starts_with('-')) {
            std::cerr << "k5sim-control: unknown option '" << arg << "'; see k5sim-control --help\n";
            return kBadUse;
        }
    }
    return Run(args);
}
