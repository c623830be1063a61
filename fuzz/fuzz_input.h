// A fuzzer's input as the texts and bytes an export takes. Each piece lives
// in a heap block of exactly its size (a text's NUL included), so
// AddressSanitizer reports any read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace k5fuzz {

// A heap block of exactly size bytes; never null, also for size 0.
template <typename T = unsigned char>
std::unique_ptr<T[]> ExactBlock(std::size_t size) {
    return std::unique_ptr<T[]>(new T[size]);
}

// The input cut at its first `count` NUL bytes: texts 0 to count - 1 (a
// missing one is empty) and the bytes after them.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size, std::size_t count) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const void* nul = start < size ? std::memchr(data + start, 0, size - start) : nullptr;
            const std::size_t end = nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data)
                                                   : size;
            texts_.push_back(ExactBlock<char>(end - start + 1));
            std::memcpy(texts_.back().get(), data + start, end - start);
            texts_.back()[end - start] = '\0';
            start = end < size ? end + 1 : size;
        }
        rest_size_ = size - start;
        rest_ = ExactBlock(rest_size_);
        std::memcpy(rest_.get(), data + start, rest_size_);
    }

    char* Text(std::size_t i) const { return texts_[i].get(); }
    unsigned char* Rest() const { return rest_.get(); }
    std::size_t RestSize() const { return rest_size_; }

private:
    std::vector<std::unique_ptr<char[]>> texts_;
    std::unique_ptr<unsigned char[]> rest_;
    std::size_t rest_size_ = 0;
};

}  // namespace k5fuzz

// A broken promise of the interface: stop, so that libFuzzer keeps the input.
#define K5_FUZZ_CHECK(condition)                                                       \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                              \
        }                                                                              \
    } while (0)
