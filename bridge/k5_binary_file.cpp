#include "k5_binary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "device_file.h"
#include "k5_result_codes.h"

namespace k5bridge {
namespace {

using k5::platform::DeviceFile;

// A download counts its bytes in 32 bits.
constexpr std::uint64_t kLargestFile = 0xFFFFFFFF;

// Reads until `content` is full or the file ends early (it shrank since its
// size was taken), then keeps what arrived.
bool ReadInto(const DeviceFile& file, std::vector<unsigned char>& content) {
    std::size_t filled = 0;
    while (filled < content.size()) {
        const ssize_t got = ::read(file.fd(), content.data() + filled, content.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    return true;
}

}  // namespace

std::variant<std::vector<unsigned char>, int> ReadWholeFile(const char* file) {
    if (file == nullptr) return ErrFileOpen;
    const DeviceFile input = DeviceFile::OpenExistingForReading(file);
    struct stat info {};
    if (!input.valid() || ::fstat(input.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return ErrFileOpen;
    if (static_cast<std::uint64_t>(info.st_size) > kLargestFile) return ErrFileRead;
    std::vector<unsigned char> content;
    try {
        content.resize(static_cast<std::size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        return ErrFileRead;
    }
    if (!ReadInto(input, content)) return ErrFileRead;
    return content;
}

int WriteWholeFile(const char* file, std::span<const unsigned char> data) {
    if (file == nullptr) return ErrOutputFile;
    // Opening a pipe for writing waits for a reader, maybe for ever.
    struct stat info {};
    if (::stat(file, &info) == 0 && !S_ISREG(info.st_mode)) return ErrOutputFile;
    DeviceFile output = DeviceFile::CreateForWriting(file);
    if (!output.valid()) return ErrOutputFile;
    while (!data.empty()) {
        const ssize_t put = ::write(output.fd(), data.data(), data.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return ErrFileRead;
        data = data.subspan(static_cast<std::size_t>(put));
    }
    return output.Close() ? ErrNone : ErrFileRead;
}

}  // namespace k5bridge
