// Running a downloaded program: start a function by name, let it continue,
// and exchange its variables and its API parameters. Every command answers
// a status word, which is the result.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "status_request.h"
#include "vexlan.h"

namespace k5 {
namespace {

// The variable frames hold 255 bytes, zero-filled before use, which bounds a
// piece: a write carries its data from byte 6, a read answers its data after
// the status word.
using VariableFrame = std::array<unsigned char, 255>;

// One request carries the code and 255 bytes after it.
constexpr int kLargestName = ReportSize - 2;
constexpr std::size_t kLargestNameText = 24;

constexpr int kVariableHeaderLength = 5;  // code, address (2), count, 0
constexpr int kVariableDataOffset = 1 + kVariableHeaderLength;
constexpr int kLargestVariableWrite = VariableFrame{}.size() - kVariableDataOffset;
constexpr int kLargestVariableRead = VariableFrame{}.size() - kStatusWordLength;
constexpr std::uint32_t kVariablePiece = 249;

constexpr int kApiParamAnswerLength = 255;
constexpr int kApiParamDataOffset = 3;
void PutVariableHeader(VariableFrame& request, unsigned char command, int address, unsigned char n) {
    request[1] = command;
    request[2] = static_cast<unsigned char>(address & 0xFF);
    request[3] = static_cast<unsigned char>((address >> 8) & 0xFF);
    request[4] = n;
}

// Splits count bytes into pieces of 249 at addresses 249 apart; the first
// nonzero result ends the walk.
template <typename Piece>
int ForEachVariablePiece(int address, uint32_t count, Piece piece) {
    // Counted in 64 bits: near the top of the 32-bit range the step past the
    // last piece would wrap to a small offset and start the range over.
    for (std::uint64_t offset = 0; offset < count; offset += kVariablePiece) {
        const auto n = static_cast<unsigned char>(std::min<std::uint64_t>(count - offset, kVariablePiece));
        // The address field keeps 16 bits, so the range wraps at 0x10000
        // whatever the sum does in 32 bits.
        const int piece_address = static_cast<int>(static_cast<uint32_t>(address + static_cast<uint32_t>(offset)));
        if (int result = piece(offset, piece_address, n); result != ErrNone) return result;
    }
    return ErrNone;
}

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API int NT_RunFun(const unsigned char* name, int len, const char* path) {
    using namespace k5;
    if (name == nullptr || path == nullptr) return ErrArgument;
    // A negative length would read a status word from the data register; a
    // longer one would not fit the request.
    if (len < 0 || len > kLargestName) return ErrArgument;
    StatusFrame request{}, answer{};
    request[1] = CmdRunFun;
    std::memcpy(request.data() + 2, name, static_cast<std::size_t>(len));
    return HanldetransferEx(request.data(), len + 1, answer.data(), kStatusWordLength, path);
}

VEXLAN_API int RunFuntion(const char* name, const char* path) {
    using namespace k5;
    if (name == nullptr) return ErrArgument;
    const std::size_t length = strnlen(name, kLargestNameText + 1);
    if (length > kLargestNameText) return ErrNameTooLong;
    return NT_RunFun(reinterpret_cast<const unsigned char*>(name), static_cast<int>(length + 1), path);
}

VEXLAN_API int ContinuRun(const char* path) {
    using namespace k5;
    StatusFrame request{}, answer{};
    request[1] = CmdContinueRun;
    return HanldetransferEx(request.data(), 1, answer.data(), kStatusWordLength, path);
}

VEXLAN_API int NT_SetVar(const unsigned char* src, int address, unsigned char n, const char* path) {
    using namespace k5;
    if (src == nullptr || path == nullptr) return ErrArgument;
    if (n > kLargestVariableWrite) return ErrArgument;
    VariableFrame request{}, answer{};
    PutVariableHeader(request, CmdSetVar, address, n);
    std::memcpy(request.data() + kVariableDataOffset, src, n);
    return HanldetransferEx(request.data(), kVariableHeaderLength + n, answer.data(), kStatusWordLength, path);
}

VEXLAN_API int SetVar(const unsigned char* src, int address, uint32_t count, const char* path) {
    using namespace k5;
    if (src == nullptr || path == nullptr) return ErrArgument;
    return ForEachVariablePiece(address, count, [&](std::uint64_t offset, int piece_address, unsigned char n) {
        return NT_SetVar(src + offset, piece_address, n, path);
    });
}

VEXLAN_API int NT_GetVar(unsigned char* dst, int address, unsigned char n, const char* path) {
    using namespace k5;
    if (dst == nullptr || path == nullptr) return ErrArgument;
    if (n > kLargestVariableRead) return ErrArgument;
    VariableFrame request{}, answer{};
    PutVariableHeader(request, CmdGetVar, address, n);
    const int result =
        HanldetransferEx(request.data(), kVariableHeaderLength, answer.data(), kStatusWordLength + n, path);
    // Copied whatever the result: zeros after a failed transfer, the key's
    // bytes after a refusal.
    std::memcpy(dst, answer.data() + kStatusWordLength, n);
    return result;
}

VEXLAN_API int GetVar(unsigned char* dst, int address, uint32_t count, const char* path) {
    using namespace k5;
    if (dst == nullptr || path == nullptr) return ErrArgument;
    return ForEachVariablePiece(address, count, [&](std::uint64_t offset, int piece_address, unsigned char n) {
        return NT_GetVar(dst + offset, piece_address, n, path);
    });
}

VEXLAN_API int NT_GetApiParam(unsigned char* dst, unsigned char* len, const char* path) {
    using namespace k5;
    if (dst == nullptr || len == nullptr) return ErrArgument;
    StatusFrame request{}, answer{};
    request[1] = CmdGetApiParam;
    const int result = HanldetransferEx(request.data(), 1, answer.data(), kApiParamAnswerLength, path);
    if (result != ErrNone) return result;
    // The frame holds a length byte's whole reach; past the bytes read it is
    // zero.
    static_assert(kApiParamDataOffset + 255 <= StatusFrame{}.size());
    *len = answer[2];
    std::memcpy(dst, answer.data() + kApiParamDataOffset, *len);
    return ErrNone;
}

VEXLAN_API int GetApiParam(unsigned char* dst, unsigned char* len, const char* path) {
    return NT_GetApiParam(dst, len, path);
}

VEXLAN_API int NT_SetApiParam(const unsigned char* src, unsigned char n, const char* path) {
    return k5::SendCountedBytes(CmdSetApiParam, src, n, path);
}

VEXLAN_API int SetApiParam(const unsigned char* src, unsigned char n, const char* path) {
    return NT_SetApiParam(src, n, path);
}

}  // extern "C"
