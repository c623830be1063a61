// Programs in the key: download from a buffer or a file, the download key,
// running and continuing functions, variables and API parameters in
// pieces, and the host's encipherment of image files.
#include <algorithm>
#include <cstring>
#include <variant>

#include "k5.h"
#include "k5_binary_file.h"
#include "k5_pieces.h"

namespace {

constexpr int kFrameSize = 256;
constexpr int kStatusSize = 2;
constexpr int kDownLoadKeySize = 16;
constexpr int kDownLoadKeyAnswerSize = 8;
// A download piece of flag 0; of any other flag, 31 whole 8-byte blocks.
constexpr std::uint32_t kPlainPiece = 252;
// EncBinFile enciphers in 8-byte blocks, and a piece of 252 would cut a block in two.
constexpr std::uint32_t kEncipheredPiece = 248;
constexpr std::uint8_t kLargestDownLoadPiece = kFrameSize - 2;
// The data of a variable write starts at index 6, so a full piece ends at 255 bytes of the
// 256-byte frame.
constexpr std::uint32_t kVariablePiece = 249;
// With the two status bytes a full read comes to 255 bytes.
constexpr std::uint8_t kLargestVariableRead = 253;
// A full API-parameter piece, and what one 0x8A answer can hold after its
// status and length byte when 255 bytes are read.
constexpr std::uint32_t kApiParamPiece = 251;
constexpr std::uint8_t kApiParamAnswerRoom = 252;
constexpr int kApiParamRead = 255;
// Without the NUL, which RunFuntion sends as well.
constexpr std::size_t kLongestName = 24;
// The function version whose keys take the downloaded length at the end.
constexpr std::uint32_t kSizedDownLoadVersion = 255;
constexpr int kTeaBlock = 8;

using k5bridge::InPieces;
using k5bridge::PieceAddress;
using k5bridge::PutAddress;

}  // namespace

// ---- command builders -------------------------------------------------------

int K5::CmdStartDownLoad(int flag, const char* path) const {
    const unsigned char request[3] = {0, ::CmdStartDownLoad, flag != 0};
    unsigned char answer[kStatusSize] = {};
    return HanldetransferEx(request, 2, answer, kStatusSize, path);
}

int K5::CmdDownLoadData(const unsigned char* src, std::uint8_t n, const char* path) const {
    if (n > kLargestDownLoadPiece) return ErrArgument;
    unsigned char request[kFrameSize] = {0, ::CmdDownLoadData, n};
    std::memcpy(request + 3, src, n);
    unsigned char answer[kStatusSize] = {};
    // The length covers the code, the count byte and the data: 254 for a plain piece of 252.
    return HanldetransferEx(request, n + 2, answer, kStatusSize, path);
}

int K5::CmdRunFun(const unsigned char* name, int len, const char* path) const {
    // len is signed: a negative value has to stop here, because the cast to size_t below would
    // make it huge. At the upper limit, 254 bytes from index 2 end exactly at the end of the
    // frame.
    if (len < 0 || len > kFrameSize - 2) return ErrArgument;
    unsigned char request[kFrameSize] = {0, ::CmdRunFun};
    std::memcpy(request + 2, name, static_cast<std::size_t>(len));
    unsigned char answer[kStatusSize] = {};
    return HanldetransferEx(request, len + 1, answer, kStatusSize, path);
}

int K5::CmdSetDownLoadKey(const char* old_key, const char* new_key, char* out_hex, const char* path) const {
    unsigned char request[kFrameSize] = {0, ::CmdSetDownLoadKey};
    CopyKeyToBuf(request + 2, old_key);
    // The old key fills indexes 2 to 17 and the new one 18 to 33, so the length below is 33.
    CopyKeyToBuf(request + 2 + kDownLoadKeySize, new_key);
    unsigned char answer[kStatusSize + kDownLoadKeyAnswerSize] = {};
    const int result = HanldetransferEx(request, 1 + 2 * kDownLoadKeySize, answer, sizeof answer, path);
    ByteArrayToHexString(answer + kStatusSize, out_hex, kDownLoadKeyAnswerSize);
    return result;
}

int K5::CmdSetVar(const unsigned char* src, int address, std::uint8_t n, const char* path) const {
    if (n > kVariablePiece) return ErrArgument;
    unsigned char request[kFrameSize] = {0, ::CmdSetVar};
    PutAddress(request + 2, address);
    request[4] = n;
    std::memcpy(request + 6, src, n);
    unsigned char answer[kStatusSize] = {};
    // Index 5 stays zero between the count and the data and is part of the length: n + 5, not n +
    // 4.
    return HanldetransferEx(request, n + 5, answer, kStatusSize, path);
}

int K5::CmdGetVar(unsigned char* dst, int address, std::uint8_t n, const char* path) const {
    if (n > kLargestVariableRead) return ErrArgument;
    unsigned char request[6] = {0, ::CmdGetVar};
    PutAddress(request + 2, address);
    request[4] = n;
    unsigned char answer[kFrameSize] = {};
    // The 5 bytes are the code, two address bytes, the count and a zero byte.
    const int result = HanldetransferEx(request, 5, answer, n + kStatusSize, path);
    std::memcpy(dst, answer + kStatusSize, n);
    return result;
}

int K5::CmdGetApiParam(unsigned char* dst, std::uint8_t* m, const char* path) const {
    const unsigned char request[2] = {0, ::CmdGetApiParam};
    unsigned char answer[kFrameSize] = {};
    // The length of the piece is known only from the answer itself, so the read always asks for
    // the full 255 bytes: two of status, the length byte and 252 of data.
    const int result = HanldetransferEx(request, 1, answer, kApiParamRead, path);
    *m = answer[2];
    // m = 0 copies 251 bytes, m = 100 copies 100 and m = 254 copies 252. *m keeps the raw byte, so
    // the caller can still tell "more follows" from a last piece.
    const std::size_t piece = *m == 0 ? kApiParamPiece : std::min(*m, kApiParamAnswerRoom);
    std::memcpy(dst, answer + 3, piece);
    return result;
}

int K5::CmdSetApiParam(const unsigned char* src, std::uint8_t n, const char* path) const {
    if (n > kFrameSize - 2) return ErrArgument;
    unsigned char request[kFrameSize] = {0, ::CmdSetApiParam, n};
    std::memcpy(request + 3, src, n);
    unsigned char answer[kStatusSize] = {};
    return HanldetransferEx(request, n + 2, answer, kStatusSize, path);
}

int K5::CmdSetDownLoadSize(std::uint16_t length, const char* path) const {
    // Low byte first, then a zero byte: 0x1234 goes out as 34 12 00.
    const unsigned char payload[3] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8), 0};
    return GetBufCarryData(::CmdSetDownLoadSize, payload, sizeof payload, nullptr, 0, path);
}

// ---- host routines ----------------------------------------------------------

void K5::CopyKeyToBuf(unsigned char* dst, const char* text) {
    std::memset(dst, 0xFF, kDownLoadKeySize);
    // The NUL is not copied: "abc" gives 61 62 63 and thirteen FF bytes, while a text of 16
    // characters or more leaves no filler.
    if (text != nullptr) std::memcpy(dst, text, strnlen(text, kDownLoadKeySize));
}

bool K5::IsFuncVer255(const char* path) const {
    std::uint32_t version = 0;
    // Both tests are needed, since GetFuncVer can store a version and still return a failure. A
    // failed query counts as "not 255".
    return GetFuncVer(&version, path) == ErrNone && version == kSizedDownLoadVersion;
}

// ---- operations -------------------------------------------------------------

int K5::DownLoadData(int flag, const unsigned char* data, std::uint32_t len, const char* path) const {
    const std::uint32_t piece = flag == 0 ? kPlainPiece : kEncipheredPiece;
    return Locked([&] {
        // The start command comes before the data and under the same lock, so no other locked
        // operation gets between them. If it fails, no piece is sent.
        const int started = CmdStartDownLoad(flag, path);
        if (started != ErrNone) return started;
        // 600 bytes go as 252, 252 and 96 with flag 0, and as 248, 248 and 104 otherwise. With len
        // 0 only the start command is sent.
        return InPieces(len, piece, [&](std::uint32_t offset, std::uint8_t n) {
            return CmdDownLoadData(data + offset, n, path);
        });
    });
}

int K5::DownLoadBinFile(int flag, const char* file, const char* path) const {
    auto content = k5bridge::ReadWholeFile(file);
    // The variant holds either an error code or the bytes; the code is returned before the key is
    // touched.
    if (const int* failure = std::get_if<int>(&content)) return *failure;
    const auto& image = std::get<std::vector<unsigned char>>(content);
    const auto size = static_cast<std::uint32_t>(image.size());
    const int result = DownLoadData(flag, image.data(), size, path);
    // The version is asked only after a good download. On a key of another version, or when the
    // query fails, the download's ErrNone is the final result.
    if (result != ErrNone || !IsFuncVer255(path)) return result;
    // Only the low 16 bits remain: 70000 is sent as 4464. A failure here is returned although the
    // data is already in the key.
    return CmdSetDownLoadSize(static_cast<std::uint16_t>(size), path);
}

int K5::EncBinFile(const char* in_file, const char* out_file, const char* key_text) const {
    auto content = k5bridge::ReadWholeFile(in_file);
    if (const int* failure = std::get_if<int>(&content)) return *failure;
    auto& image = std::get<std::vector<unsigned char>>(content);
    unsigned char key[kDownLoadKeySize];
    CopyKeyToBuf(key, key_text);
    // Comparing the block's end with the size also covers images under 8 bytes, which get no pass
    // at all. Of a 20-byte image, blocks 0 and 8 are enciphered and the last 4 bytes are written
    // as they were.
    for (std::size_t block = 0; block + kTeaBlock <= image.size(); block += kTeaBlock) {
        EncBySoft(image.data() + block, key);
    }
    return k5bridge::WriteWholeFile(out_file, image);
}

int K5::RunFuntion(const char* name, const char* path) const {
    if (name == nullptr) return ErrArgument;
    // Looks at 25 characters at most, which is enough to tell 24 from too many.
    const std::size_t length = strnlen(name, kLongestName + 1);
    if (length > kLongestName) return ErrNameTooLong;
    return Locked([&] {
        // length + 1 takes the ending NUL along: "main" goes out as 5 bytes, an empty name as the
        // NUL alone.
        return CmdRunFun(reinterpret_cast<const unsigned char*>(name), static_cast<int>(length + 1), path);
    });
}

int K5::ContinuRun(const char* path) const {
    unsigned char none[1];
    // No Locked here, as in CloseKey: GetBufNoCarry takes the lock for its exchange. The count of
    // 0 asks for no data, so none is only a valid pointer.
    return GetBufNoCarry(::CmdContinueRun, none, 0, path);
}

int K5::SetVar(const unsigned char* src, int address, std::uint32_t count, const char* path) const {
    return Locked([&] {
        // One lock spans all pieces. A failure ends the loop and leaves the earlier pieces set in
        // the key.
        return InPieces(count, kVariablePiece, [&](std::uint32_t offset, std::uint8_t n) {
            return CmdSetVar(src + offset, PieceAddress(address, offset), n, path);
        });
    });
}

int K5::GetVar(unsigned char* dst, int address, std::uint32_t count, const char* path) const {
    return Locked([&] {
        // Reads use the 249-byte piece of SetVar, though one read could carry 253, so both split a
        // range at the same addresses.
        return InPieces(count, kVariablePiece, [&](std::uint32_t offset, std::uint8_t n) {
            return CmdGetVar(dst + offset, PieceAddress(address, offset), n, path);
        });
    });
}

int K5::GetApiParam(unsigned char* dst, const char* path, std::uint32_t room) const {
    return Locked([&] {
        std::uint32_t offset = 0;
        // The bound ends the loop even if the key never marks a last piece.
        for (int pieces = 0; pieces < kApiParamPieces; ++pieces) {
            // The builder may write 252 bytes whatever room is left, so each piece lands here
            // first and only the part that fits moves on to dst.
            unsigned char piece[kApiParamAnswerRoom];
            std::uint8_t m = 0;
            const int result = CmdGetApiParam(piece, &m, path);
            const std::uint32_t length = m == 0 ? kApiParamPiece : std::min(m, kApiParamAnswerRoom);
            // The inner min keeps the unsigned subtraction from wrapping. With room 300 the first
            // full piece copies 251 bytes, the second 49 and later ones none.
            const std::uint32_t copied = std::min(length, room - std::min(room, offset));
            // With no room left dst may be no buffer at all (an empty Java array).
            if (copied > 0) std::memcpy(dst + offset, piece, copied);
            offset += copied;
            // A nonzero m marks the last piece. When room runs out the loop still reads on to that
            // piece, and the result does not say that data was dropped. A failed piece has been
            // copied before its result is returned.
            if (result != ErrNone || m != 0) return result;
        }
        // The cast makes this an int like the return in the loop, because all returns of a lambda
        // must deduce one type.
        return static_cast<int>(ErrLengthRange);
    });
}

int K5::SetApiParam(const unsigned char* src, std::uint32_t count, const char* path) const {
    return Locked([&] {
        // The request carries a count and data but no offset, so only the ascending order of the
        // pieces tells where each belongs.
        return InPieces(count, kApiParamPiece, [&](std::uint32_t offset, std::uint8_t n) {
            return CmdSetApiParam(src + offset, n, path);
        });
    });
}

int K5::SetDownLodKey(const char* old_key, const char* new_key, char* out_hex, const char* path) const {
    // CopyKeyToBuf would turn a null text into sixteen 0xFF bytes; this check keeps such a key
    // from being sent, and out_hex is then not written.
    if (old_key == nullptr || new_key == nullptr) return ErrArgument;
    return Locked([&] { return CmdSetDownLoadKey(old_key, new_key, out_hex, path); });
}
