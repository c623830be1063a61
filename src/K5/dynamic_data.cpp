// Dynamic data: values the key keeps by address and index, moved in pieces
// of 128 bytes, and the text, array and text-array forms built on them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "little_endian.h"
#include "vexlan.h"

namespace k5 {
namespace {

constexpr int kDyPiece = 128;
constexpr int kLargestValue = 0xFFFF;
// Every request but the clear starts its payload with the address (4 bytes)
// and the index (2); the read and the write add a 16-bit offset or count.
constexpr int kItemFieldsLength = 6;
constexpr int kSizeRequestLength = kItemFieldsLength;
constexpr int kPieceRequestHeader = kItemFieldsLength + 2;
// A request report carries the command code and 255 payload bytes.
constexpr int kLargestSetData = ReportSize - 2 - kPieceRequestHeader;
constexpr int kClearRequestLength = 2;
constexpr int kSizeAnswerLength = 2;
// A text array's whole item is a table of 2 bytes per element.
constexpr int kTableEntryLength = 2;
constexpr int kLargestTextArray = kLargestValue / kTableEntryLength;

struct PieceRequest {
    unsigned char bytes[ReportSize - 2] = {};

    PieceRequest(int address, uint16_t index, uint16_t offset_or_count) {
        common::StoreLittleEndian32(static_cast<std::uint32_t>(address), bytes);
        common::StoreLittleEndian16(index, bytes + 4);
        common::StoreLittleEndian16(offset_or_count, bytes + kItemFieldsLength);
    }
};

// Runs `piece(offset, count)` over [0, length) in pieces of 128 bytes and
// stops at the first nonzero result, which it returns.
template <typename Piece>
int WalkPieces(uint16_t length, Piece piece) {
    for (int offset = 0; offset < length; offset += kDyPiece) {
        int count = std::min(kDyPiece, length - offset);
        int result = piece(static_cast<uint16_t>(offset), static_cast<uint16_t>(count));
        if (result != ErrNone) return result;
    }
    return ErrNone;
}

// The length a text takes stored with its NUL, or 0 when that length does
// not fit a value (a stored length is never 0).
uint16_t StoredTextLength(const char* text) {
    std::size_t length = strnlen(text, kLargestValue);
    return length < kLargestValue ? static_cast<uint16_t>(length + 1) : 0;
}

// A text with its NUL as the value at (address, index).
int WriteText(int address, uint16_t index, const char* text, const char* path) {
    if (text == nullptr) return ErrArgument;
    uint16_t length = StoredTextLength(text);
    if (length == 0) return ErrArgument;
    return SetDyValue(address, index, reinterpret_cast<const unsigned char*>(text), length, path);
}

// One zero-filled buffer for a value of `size` bytes and the zero byte after
// it; null when there is no memory for it.
unsigned char* NewValueBuffer(uint16_t size) {
    return static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(size) + 1, 1));
}

// The value at (address, index), whole, into a buffer of its own; out is
// written only when all of it was read.
int ReadWholeValue(int address, uint16_t index, unsigned char** out, const char* path) {
    uint16_t size = 0;
    int result = GetDyDataSize(address, index, &size, path);
    if (result != ErrNone) return result;
    unsigned char* buffer = NewValueBuffer(size);
    if (buffer == nullptr) return ErrArgument;
    result = GetDyValue(address, index, buffer, size, path);
    if (result != ErrNone) {
        std::free(buffer);
        return result;
    }
    *out = buffer;
    return ErrNone;
}

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API int GetDyDataSize(int address, uint16_t index, uint16_t* size, const char* path) {
    using namespace k5;
    if (size == nullptr) return ErrArgument;
    PieceRequest request(address, index, 0);
    unsigned char answer[kSizeAnswerLength] = {};
    int result = GetBufCarryData(CmdGetDyDataSize, request.bytes, kSizeRequestLength, answer, kSizeAnswerLength,
                                 path);
    if (result == ErrNone) *size = static_cast<uint16_t>(answer[0] | (answer[1] << 8));
    return result;
}

VEXLAN_API int SubGetDyDataValueByMemAddr(int address, uint16_t index, uint16_t offset, unsigned char* dst,
                                          uint16_t length, const char* path) {
    using namespace k5;
    PieceRequest request(address, index, offset);
    return GetBufCarryData(CmdGetDyData, request.bytes, kPieceRequestHeader, dst, length, path);
}

VEXLAN_API int GetDyValue(int address, uint16_t index, unsigned char* dst, uint16_t length, const char* path) {
    using namespace k5;
    // Later pieces land at an offset from dst, so it must be there.
    if (dst == nullptr) return ErrArgument;
    return WalkPieces(length, [&](uint16_t offset, uint16_t count) {
        return SubGetDyDataValueByMemAddr(address, index, offset, dst + offset, count, path);
    });
}

VEXLAN_API int GetDyArr(int address, unsigned char** out, const char* path) {
    using namespace k5;
    if (out == nullptr) return ErrArgument;
    return ReadWholeValue(address, DyWholeItem, out, path);
}

VEXLAN_API int GetDyString(int address, unsigned char** out, const char* path) {
    return GetDyArr(address, out, path);
}

VEXLAN_API int GetDyArrString(int address, char** out, const char* path) {
    using namespace k5;
    if (out == nullptr) return ErrArgument;
    uint16_t table_size = 0;
    int result = GetDyDataSize(address, DyWholeItem, &table_size, path);
    if (result != ErrNone) return result;
    for (int i = 0; i < table_size / kTableEntryLength; ++i) {
        unsigned char* text = nullptr;
        result = ReadWholeValue(address, static_cast<uint16_t>(i), &text, path);
        if (result != ErrNone) return result;
        out[i] = reinterpret_cast<char*>(text);
    }
    return ErrNone;
}

VEXLAN_API int SubSetDyDataValueByMemAddr(int address, uint16_t index, const unsigned char* src, uint16_t length,
                                          const char* path) {
    using namespace k5;
    if (src == nullptr) return ErrArgument;
    // The key is told the whole length, so a cut request would corrupt the value.
    if (length > kLargestSetData) return ErrArgument;
    PieceRequest request(address, index, length);
    std::memcpy(request.bytes + kPieceRequestHeader, src, length);
    return GetBufCarryData(CmdSetDyData, request.bytes, kPieceRequestHeader + length, nullptr, 0, path);
}

VEXLAN_API int SetDyValue(int address, uint16_t index, const unsigned char* src, uint16_t length,
                          const char* path) {
    using namespace k5;
    if (src == nullptr) return ErrArgument;
    return WalkPieces(length, [&](uint16_t offset, uint16_t count) {
        return SubSetDyDataValueByMemAddr(address, index, src + offset, count, path);
    });
}

VEXLAN_API int ClearDyData(int address, const char* path) {
    using namespace k5;
    unsigned char request[kClearRequestLength];
    common::StoreLittleEndian16(static_cast<uint16_t>(address & 0xFFFF), request);
    return GetBufCarryData(CmdClearDyData, request, kClearRequestLength, nullptr, 0, path);
}

VEXLAN_API int SetDyString(int address, const char* text, const char* path) {
    return k5::WriteText(address, DyWholeItem, text, path);
}

VEXLAN_API int SetDyArr(int address, const unsigned char* data, uint16_t count, uint16_t element_size,
                        const char* path) {
    using namespace k5;
    // Two 16-bit factors can pass what an int holds, so the product is unsigned.
    const auto product = static_cast<std::uint32_t>(count) * element_size;
    const auto length = static_cast<uint16_t>(std::min<std::uint32_t>(product, kLargestValue));
    return SetDyValue(address, DyWholeItem, data, length, path);
}

VEXLAN_API int SetDyArrString(int address, const char* const* texts, uint16_t count, const char* path) {
    using namespace k5;
    if (texts == nullptr || count > kLargestTextArray) return ErrArgument;
    // Refused before anything is sent, so no array is left half written for
    // want of room; a missing text still fails at its own element.
    for (int i = 0; i < count; ++i) {
        if (texts[i] != nullptr && StoredTextLength(texts[i]) == 0) return ErrArgument;
    }
    const auto table_size = static_cast<uint16_t>(count * kTableEntryLength);
    const std::unique_ptr<unsigned char, decltype(&std::free)> table(NewValueBuffer(table_size), &std::free);
    if (!table) return ErrArgument;
    int result = SetDyValue(address, DyWholeItem, table.get(), table_size, path);
    for (int i = 0; i < count && result == ErrNone; ++i) {
        result = WriteText(address, static_cast<uint16_t>(i), texts[i], path);
    }
    return result;
}

}  // extern "C"
