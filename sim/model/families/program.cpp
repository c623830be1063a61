// Downloaded programs: the download key, the image, running its functions,
// the program's variables and its API-parameter block.
//
// Regions:
//   "download_key"     16 bytes, factory 0xFF x 16 (the key of an empty text)
//   "download_state"   2 bytes: [0] 1 once a download has started, [1] its flag
//   "program_image"    the image received since the last start, up to 64 KiB
//   "run_state"        1 byte: 1 while a run function waits for a continue
//   "variables"        65536 bytes; addresses wrap at 0x10000
//   "api_params"       the parameter block as last written, up to 1024 bytes
//   "api_param_state"  3 bytes: [0] 1 while a write goes on (its last piece
//                      was a full 251), [1..2] the read position, little-endian
//
// Every answer starts with a little-endian status word; the refusals below
// are positive, so no library takes them for one of its own result codes.
//
// The program format is minimal: the image is a list of NUL-terminated
// function names. Running one of them leaves it waiting for one continue.
//
// API parameters are read in pieces either library can follow: a block of
// more than 252 unread bytes answers a full piece of 251 with length byte 0
// (more follows), the rest one last piece with its length; after that last
// piece the next read starts again from the beginning. An empty block is
// refused rather than answered with length 0, which would read as a full
// piece forever to a reader that loops on it.
#include <algorithm>
#include <optional>

#include "k5_protocol.h"
#include "model/families/families.h"
#include "model/families/status_layer.h"
#include "model/tea_cipher.h"

namespace k5sim {
namespace {

const std::string kDownloadKey = "download_key";
const std::string kDownloadState = "download_state";
const std::string kImage = "program_image";
const std::string kRunState = "run_state";
const std::string kVariables = "variables";
const std::string kApiParams = "api_params";
const std::string kApiParamState = "api_param_state";

constexpr std::size_t kKeyLength = 16;
constexpr std::size_t kLargestImage = 64 * 1024;
constexpr std::size_t kVariableSpace = 0x10000;
constexpr std::size_t kLargestApiParams = 1024;
constexpr std::size_t kFullApiPiece = 251;
constexpr std::size_t kLargestLastApiPiece = 252;
constexpr std::size_t kBlock = 8;

enum Status : std::uint16_t {
    kDone = 0x0000,
    kWrongDownloadKey = 0x0001,
    kPastTheReport = 0x0002,
    kNoDownload = 0x0003,
    kImageFull = 0x0004,
    kNoSuchFunction = 0x0005,
    kNothingToContinue = 0x0006,
    kNoApiParams = 0x0007,
    kApiParamsFull = 0x0008,
    kSizeMismatch = 0x0009,
};

// count bytes from `from` on, or nothing when they run past the report.
std::optional<std::span<const std::uint8_t>> Field(const Request& request, std::size_t from, std::size_t count) {
    if (from + count > request.Size()) return std::nullopt;
    return request.Bytes(from, count);
}

TeaKeyBytes KeyFrom(std::span<const std::uint8_t> bytes) {
    TeaKeyBytes key{};
    std::copy_n(bytes.begin(), key.size(), key.begin());
    return key;
}

// --- download ---------------------------------------------------------------

Bytes StartDownload(KeyState& state, const Request& request) {
    state.Region(kDownloadState) = {1, request.Byte(2) != 0 ? std::uint8_t{1} : std::uint8_t{0}};
    state.Region(kImage).clear();
    state.Region(kRunState)[0] = 0;
    return StatusAnswer(kDone);
}

// With the flag set, every whole 8-byte block of a piece arrives enciphered
// under the download key; a shorter tail comes plain.
Bytes DownloadPiece(KeyState& state, const Request& request) {
    const auto piece = Field(request, 3, request.Byte(2));
    if (!piece) return StatusAnswer(kPastTheReport);
    const Bytes& download = state.Region(kDownloadState);
    if (download[0] == 0) return StatusAnswer(kNoDownload);
    Bytes& image = state.Region(kImage);
    if (image.size() + piece->size() > kLargestImage) return StatusAnswer(kImageFull);
    Bytes bytes(piece->begin(), piece->end());
    if (download[1] != 0) {
        const TeaKeyBytes key = KeyFrom(state.Region(kDownloadKey));
        for (std::size_t at = 0; at + kBlock <= bytes.size(); at += kBlock) {
            const TeaBlock plain = TeaDecipherBlock(std::span<const std::uint8_t, kBlock>(bytes.data() + at, kBlock), key);
            std::copy(plain.begin(), plain.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    image.insert(image.end(), bytes.begin(), bytes.end());
    return StatusAnswer(kDone);
}

// The old key must match; the answer's 8 bytes are the new key's check
// value: a zero block enciphered under it.
Bytes SetDownloadKey(KeyState& state, const Request& request) {
    const auto keys = Field(request, 2, 2 * kKeyLength);
    if (!keys) return StatusAnswer(kPastTheReport);
    const auto old_key = keys->first(kKeyLength);
    const auto new_key = keys->last(kKeyLength);
    Bytes& key = state.Region(kDownloadKey);
    if (!std::equal(key.begin(), key.end(), old_key.begin(), old_key.end())) return StatusAnswer(kWrongDownloadKey);
    key.assign(new_key.begin(), new_key.end());
    const TeaBlock zero{};
    return StatusAnswer(kDone, TeaEncipherBlock(zero, KeyFrom(key)));
}

// The length of the downloaded file modulo 65536, sent after a file download.
Bytes CheckDownloadSize(KeyState& state, const Request& request) {
    if (state.Region(kDownloadState)[0] == 0) return StatusAnswer(kNoDownload);
    const std::size_t size = state.Region(kImage).size();
    return StatusAnswer(LittleEndian16(request, 2) == size % 0x10000 ? kDone : kSizeMismatch);
}

// --- running ----------------------------------------------------------------

bool ImageHasFunction(const Bytes& image, std::span<const std::uint8_t> name) {
    auto start = image.begin();
    for (auto nul = std::find(start, image.end(), 0); nul != image.end(); nul = std::find(start, image.end(), 0)) {
        if (!name.empty() && std::equal(start, nul, name.begin(), name.end())) return true;
        start = nul + 1;
    }
    return false;
}

// The name runs from byte 2 to its NUL, which must lie inside the report.
Bytes RunFunction(KeyState& state, const Request& request) {
    const auto rest = request.Bytes(2, request.Size());
    const auto nul = std::find(rest.begin(), rest.end(), 0);
    if (nul == rest.end()) return StatusAnswer(kPastTheReport);
    const auto name = rest.first(static_cast<std::size_t>(nul - rest.begin()));
    if (!ImageHasFunction(state.Region(kImage), name)) return StatusAnswer(kNoSuchFunction);
    state.Region(kRunState)[0] = 1;
    return StatusAnswer(kDone);
}

Bytes ContinueRun(KeyState& state, const Request&) {
    std::uint8_t& running = state.Region(kRunState)[0];
    if (running == 0) return StatusAnswer(kNothingToContinue);
    running = 0;
    return StatusAnswer(kDone);
}

// --- variables --------------------------------------------------------------

Bytes SetVariables(KeyState& state, const Request& request) {
    const auto data = Field(request, 6, request.Byte(4));
    if (!data) return StatusAnswer(kPastTheReport);
    Bytes& variables = state.Region(kVariables);
    const std::size_t address = LittleEndian16(request, 2);
    for (std::size_t i = 0; i < data->size(); ++i) variables[(address + i) % kVariableSpace] = (*data)[i];
    return StatusAnswer(kDone);
}

Bytes GetVariables(KeyState& state, const Request& request) {
    const Bytes& variables = state.Region(kVariables);
    const std::size_t address = LittleEndian16(request, 2);
    Bytes answer = StatusAnswer(kDone);
    for (std::size_t i = 0; i < request.Byte(4); ++i) answer.push_back(variables[(address + i) % kVariableSpace]);
    return answer;
}

// --- API parameters ---------------------------------------------------------

struct ApiParamCursor {
    explicit ApiParamCursor(Bytes& region) : region_(region) {}
    bool WriteGoesOn() const { return region_[0] != 0; }
    void SetWriteGoesOn(bool on) { region_[0] = on ? 1 : 0; }
    std::size_t ReadPosition() const { return region_[1] | static_cast<std::size_t>(region_[2]) << 8; }
    void SetReadPosition(std::size_t position) {
        region_[1] = static_cast<std::uint8_t>(position & 0xFF);
        region_[2] = static_cast<std::uint8_t>(position >> 8);
    }

private:
    Bytes& region_;
};

// A piece of exactly 251 bytes may be followed by more of the same block;
// any other piece ends it, and the next write starts a new block.
Bytes SetApiParams(KeyState& state, const Request& request) {
    const auto piece = Field(request, 3, request.Byte(2));
    if (!piece) return StatusAnswer(kPastTheReport);
    ApiParamCursor cursor(state.Region(kApiParamState));
    Bytes& block = state.Region(kApiParams);
    const bool goes_on = cursor.WriteGoesOn();
    cursor.SetWriteGoesOn(false);
    cursor.SetReadPosition(0);
    const std::size_t kept = goes_on ? block.size() : 0;
    if (kept + piece->size() > kLargestApiParams) return StatusAnswer(kApiParamsFull);
    block.resize(kept);
    block.insert(block.end(), piece->begin(), piece->end());
    cursor.SetWriteGoesOn(piece->size() == kFullApiPiece);
    return StatusAnswer(kDone);
}

Bytes GetApiParams(KeyState& state, const Request&) {
    ApiParamCursor cursor(state.Region(kApiParamState));
    const Bytes& block = state.Region(kApiParams);
    cursor.SetWriteGoesOn(false);
    if (block.empty()) return StatusAnswer(kNoApiParams);
    const std::size_t position = std::min(cursor.ReadPosition(), block.size());
    const std::size_t unread = block.size() - position;
    const auto from = block.begin() + static_cast<std::ptrdiff_t>(position);
    Bytes answer = StatusAnswer(kDone);
    if (unread > kLargestLastApiPiece) {
        answer.push_back(0);
        answer.insert(answer.end(), from, from + kFullApiPiece);
        cursor.SetReadPosition(position + kFullApiPiece);
    } else {
        answer.push_back(static_cast<std::uint8_t>(unread));
        answer.insert(answer.end(), from, block.end());
        cursor.SetReadPosition(0);
    }
    return answer;
}

}  // namespace

void RegisterProgramCommands(CommandTable& table) {
    table.AddRegion(kDownloadKey, Bytes(kKeyLength, 0xFF));
    table.AddRegion(kDownloadState, Bytes(2, 0));
    table.AddRegion(kImage, Bytes{});
    table.AddRegion(kRunState, Bytes(1, 0));
    table.AddRegion(kVariables, Bytes(kVariableSpace, 0));
    table.AddRegion(kApiParams, Bytes{});
    table.AddRegion(kApiParamState, Bytes(3, 0));
    table.On(CmdStartDownLoad, StartDownload);
    table.On(CmdDownLoadData, DownloadPiece);
    table.On(CmdSetDownLoadKey, SetDownloadKey);
    table.On(CmdSetDownLoadSize, CheckDownloadSize);
    table.On(CmdRunFun, RunFunction);
    table.On(CmdContinueRun, ContinueRun);
    table.On(CmdSetVar, SetVariables);
    table.On(CmdGetVar, GetVariables);
    table.On(CmdSetApiParam, SetApiParams);
    table.On(CmdGetApiParam, GetApiParams);
}

}  // namespace k5sim
