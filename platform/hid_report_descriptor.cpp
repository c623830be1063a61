#include "hid_report_descriptor.h"

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

namespace k5::platform {
namespace {

enum ItemType : std::uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

// Tags of the items that decide a report's length.
constexpr std::uint8_t kFeatureTag = 0xB;       // main
constexpr std::uint8_t kReportSizeTag = 0x7;    // global
constexpr std::uint8_t kReportIdTag = 0x8;      // global
constexpr std::uint8_t kReportCountTag = 0x9;   // global
constexpr std::uint8_t kPushTag = 0xA;          // global
constexpr std::uint8_t kPopTag = 0xB;           // global
constexpr std::uint8_t kLongItemPrefix = 0xFE;

struct GlobalState {
    std::uint32_t report_size = 0;  // bits per field
    std::uint32_t report_count = 0;
    std::uint32_t report_id = 0;
};

// A report of more bits than this is longer than any length we can give, so
// the bits of one report stop growing there instead of wrapping round to a
// small, plausible length.
constexpr std::uint64_t kBitsBeyondAnyLength = std::uint64_t{std::numeric_limits<int>::max()} * 8;

std::uint32_t LittleEndian(std::span<const std::uint8_t> data) {
    std::uint32_t value = 0;
    for (std::size_t i = data.size(); i-- > 0;) value = value << 8 | data[i];
    return value;
}

}  // namespace

std::optional<int> FeatureReportByteLength(std::span<const std::uint8_t> descriptor) {
    GlobalState state;
    std::vector<GlobalState> pushed;
    std::map<std::uint32_t, std::uint64_t> feature_bits;  // by report id
    std::size_t at = 0;
    while (at < descriptor.size()) {
        const std::uint8_t prefix = descriptor[at];
        if (prefix == kLongItemPrefix) {
            // Long items carry no report layout; only their length matters.
            if (at + 2 >= descriptor.size()) return std::nullopt;
            const std::size_t size = descriptor[at + 1];
            if (descriptor.size() - at - 3 < size) return std::nullopt;
            at += 3 + size;
            continue;
        }
        const std::size_t size = (prefix & 3) == 3 ? 4 : prefix & 3;
        if (descriptor.size() - at - 1 < size) return std::nullopt;
        const std::uint32_t value = LittleEndian(descriptor.subspan(at + 1, size));
        const auto type = static_cast<ItemType>((prefix >> 2) & 3);
        const std::uint8_t tag = prefix >> 4;
        at += 1 + size;
        if (type == kMain && tag == kFeatureTag) {
            std::uint64_t& bits = feature_bits[state.report_id];
            bits = std::min(bits + std::min(std::uint64_t{state.report_size} * state.report_count,
                                            kBitsBeyondAnyLength),
                            kBitsBeyondAnyLength);
        } else if (type == kGlobal) {
            switch (tag) {
                case kReportSizeTag: state.report_size = value; break;
                case kReportIdTag: state.report_id = value; break;
                case kReportCountTag: state.report_count = value; break;
                case kPushTag: pushed.push_back(state); break;
                case kPopTag:
                    if (pushed.empty()) return std::nullopt;
                    state = pushed.back();
                    pushed.pop_back();
                    break;
                default: break;
            }
        }
    }
    std::uint64_t longest = 0;
    for (const auto& [id, bits] : feature_bits) longest = std::max(longest, (bits + 7) / 8 + 1);
    return static_cast<int>(std::min<std::uint64_t>(longest, std::numeric_limits<int>::max()));
}

}  // namespace k5::platform
