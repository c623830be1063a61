// The one shape every device SM2 command has: fields copied into a zeroed
// request, one exchange, the answer's status bytes tested in the command's
// order, then answer fields copied out. Each export only names its layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "vexlan.h"

namespace k5 {

// The key's "done" in every SM2 status, PIN-status byte included.
constexpr unsigned char kSm2StatusOk = 0x20;

constexpr std::size_t kSm2FieldSize = 32;
constexpr std::size_t kSm2PointSize = 1 + 2 * kSm2FieldSize;   // format byte, X, Y
constexpr std::size_t kSm2UserIdSize = 80;
constexpr std::size_t kSm2PinSize = 16;
constexpr std::size_t kSm2SignatureSize = 2 * kSm2FieldSize;   // r, s
constexpr std::size_t kSm2CipherOverhead = kSm2PointSize + kSm2FieldSize;  // C1 and C3: 97

// `count` bytes from `bytes` at report byte `position`; null bytes stay 0.
struct RequestField {
    std::size_t position;
    const unsigned char* bytes;
    std::size_t count;
};

// `count` answer bytes from `position` on, copied to `out` on success.
struct AnswerField {
    std::size_t position;
    unsigned char* out;
    std::size_t count;
};

enum class Expect {
    StatusOk,  // the byte is kSm2StatusOk
    NonZero,   // the ok byte of encryption and decryption
};

// The first test an answer fails gives its `failure` code.
struct AnswerTest {
    std::size_t position;
    Expect expect;
    int failure;
};

struct Sm2Command {
    unsigned char code;
    int handed;  // request bytes after the report id, the trailing 0 included
    int read;    // answer bytes from the report-id position on
    std::initializer_list<AnswerTest> tests;
    std::initializer_list<RequestField> request = {};
    std::initializer_list<AnswerField> outputs = {};
    // Answer byte 1, zero-extended, written as soon as the exchange itself
    // succeeded, before any test: the verify command's verdict.
    std::uint32_t* early_byte = nullptr;
};

// The transfer's failure, the first failed answer test, or ErrNone with the
// outputs written. Callers have tested their pointers and lengths.
int RunSm2Command(const Sm2Command& command, const char* path);

}  // namespace k5
