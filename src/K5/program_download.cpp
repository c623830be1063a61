// Program download: a start command, then the image in pieces; the key's
// download key; and program image files enciphered on the host under the
// same key form, so the key can decipher them as they arrive.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <variant>
#include <vector>

#include "binary_file.h"
#include "export_guard.h"
#include "hex_text.h"
#include "status_request.h"
#include "tea.h"
#include "vexlan.h"

namespace k5 {
namespace {

constexpr int kStartRequestLength = 2;

// A plain image goes in the longest pieces the exchange layer uses; an
// enciphered one in whole 8-byte blocks, so the key deciphers every block of
// a piece but the image's own short tail.
constexpr std::uint32_t kPlainPiece = PieceLength;
constexpr std::uint32_t kBlockPiece = 248;

constexpr std::size_t kDownLoadKeyLength = 16;
constexpr unsigned char kDownLoadKeyFill = 0xFF;
using DownLoadKey = std::array<unsigned char, kDownLoadKeyLength>;

constexpr int kSetKeyRequestLength = 1 + 2 * kDownLoadKeyLength;
constexpr int kSetKeyAnswerLength = 10;
constexpr std::size_t kCheckValueLength = 8;

// The key text's first 16 characters, as raw bytes, over 16 fill bytes.
DownLoadKey DownLoadKeyOf(const char* text) {
    DownLoadKey key;
    key.fill(kDownLoadKeyFill);
    if (text != nullptr) std::memcpy(key.data(), text, strnlen(text, kDownLoadKeyLength));
    return key;
}

bool KeyTextFits(const char* text) { return strnlen(text, kDownLoadKeyLength + 1) <= kDownLoadKeyLength; }

int Download(int flag, std::span<const unsigned char> image, const char* path) {
    const std::uint32_t piece = flag == 0 ? kPlainPiece : kBlockPiece;
    int result = NT_StartDownLoad(flag, path);
    while (result == ErrNone && !image.empty()) {
        const auto n = static_cast<unsigned char>(std::min<std::size_t>(image.size(), piece));
        result = NT_DownLoadData(image.data(), n, path);
        image = image.subspan(n);
    }
    return result;
}

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API int NT_StartDownLoad(int flag, const char* path) {
    using namespace k5;
    StatusFrame request{}, answer{};
    request[1] = CmdStartDownLoad;
    request[2] = flag != 0 ? 1 : 0;
    return HanldetransferEx(request.data(), kStartRequestLength, answer.data(), kStatusWordLength, path);
}

VEXLAN_API int NT_DownLoadData(const unsigned char* src, unsigned char n, const char* path) {
    return k5::SendCountedBytes(CmdDownLoadData, src, n, path);
}

VEXLAN_API int DownLoadData(int flag, const unsigned char* data, uint32_t len, const char* path) {
    if (data == nullptr) return ErrArgument;
    return k5::Download(flag, {data, len}, path);
}

// Out of memory, a file export cannot read its file: ErrFileOpen.
VEXLAN_API int DownLoadBinFile(int flag, const char* file, const char* path) {
    using namespace k5;
    return GuardedExport(ErrFileOpen, [=] {
        auto content = ReadBinFile(file);
        if (const int* failure = std::get_if<int>(&content)) return *failure;
        return Download(flag, std::get<std::vector<unsigned char>>(content), path);
    });
}

VEXLAN_API void CopyKeyToBuf(unsigned char* dst, const char* text) {
    if (dst == nullptr) return;
    const k5::DownLoadKey key = k5::DownLoadKeyOf(text);
    std::memcpy(dst, key.data(), key.size());
}

VEXLAN_API int EncBinFile(const char* in_file, const char* out_file, const char* key_text) {
    using namespace k5;
    return GuardedExport(ErrFileOpen, [=] {
        // Read whole before the output is opened: with the same path for
        // both, the image is in memory before its file is truncated.
        auto content = ReadBinFile(in_file);
        if (const int* failure = std::get_if<int>(&content)) return *failure;
        auto& image = std::get<std::vector<unsigned char>>(content);
        const DownLoadKey key = DownLoadKeyOf(key_text);
        ForEachWholeBlock(std::span<unsigned char>(image), [&key](unsigned char* block) {
            common::TeaEncipher(block, key.data());
            return 0;
        });
        return WriteBinFile(out_file, image);
    });
}

VEXLAN_API int NT_SetDownLodKey(const char* old_key, const char* new_key, char* out_hex, const char* path) {
    using namespace k5;
    if (old_key == nullptr || new_key == nullptr || out_hex == nullptr) return ErrArgument;
    if (!KeyTextFits(old_key) || !KeyTextFits(new_key)) return ErrKeyTooLong;
    StatusFrame request{}, answer{};
    request[1] = CmdSetDownLoadKey;
    const DownLoadKey old_bytes = DownLoadKeyOf(old_key);
    const DownLoadKey new_bytes = DownLoadKeyOf(new_key);
    std::copy(old_bytes.begin(), old_bytes.end(), request.begin() + 2);
    std::copy(new_bytes.begin(), new_bytes.end(), request.begin() + 2 + kDownLoadKeyLength);
    const int result =
        HanldetransferEx(request.data(), kSetKeyRequestLength, answer.data(), kSetKeyAnswerLength, path);
    if (result != ErrNone) return result;
    WriteHexText(out_hex, answer.data() + 2, kCheckValueLength);
    return ErrNone;
}

VEXLAN_API int SetDownLodKey(const char* old_key, const char* new_key, char* out_hex, const char* path) {
    return NT_SetDownLodKey(old_key, new_key, out_hex, path);
}

}  // extern "C"
