// Dynamic data: 0x9E (size of an item), 0x9F (read from an offset), 0xA0
// (write) and 0xA1 (clear).
//
// Items are named by a 32-bit address and a 16-bit index; each (address,
// index) pair is an item of its own, 0xFFFF included, and holds at most
// 65535 bytes. They live in the region "dy_data" (131072 bytes), laid out as
// the key would keep them in flash: bytes 0..3 the number of bytes used
// after them, then one record per item in the order the items were made --
// address (4 bytes), index (2), length (2), all little-endian, then the
// value. A zero-filled region is an empty store.
//
// Rules:
// - A write carries no offset: its bytes are appended to the item, which it
//   makes when absent (a write of no bytes makes an empty item). So a value
//   written in pieces arrives whole, and a value is replaced by clearing it
//   first. A write whose report cannot carry the count it announces, or that
//   would take an item past 65535 bytes, is refused and stores nothing.
// - A clear names only the low 16 bits of an address: it removes every item,
//   at every index, whose address has those low bits. Clearing nothing is
//   done too.
// - A read answers the bytes from its offset to the item's end, as many as
//   the answer holds (255); an offset at the end gives none, one past it is
//   refused.
// - An absent item answers "no such item" to size and read.
// - A write that the store has no room for answers "store full" and stores
//   nothing.
//
// Answers are status words: 0 done, 1 no such item, 2 a request this key
// cannot serve (its fields cut off by the report's end among them), 3 store
// full; the size (2 bytes) or the read bytes follow a
// status of 0.
#include <algorithm>
#include <vector>

#include "k5_protocol.h"
#include "model/families/families.h"
#include "model/families/status_layer.h"

namespace k5sim {
namespace {

const std::string kDyData = "dy_data";
constexpr std::size_t kStoreSize = 131072;
constexpr std::size_t kLargestItem = 0xFFFF;
constexpr std::size_t kUsedFieldLength = 4;
constexpr std::size_t kRecordHeaderLength = 8;
constexpr std::size_t kLargestAnswerData = ReportSize - 2;

constexpr std::uint16_t kDone = 0;
constexpr std::uint16_t kNoSuchItem = 1;
constexpr std::uint16_t kCannotServe = 2;
constexpr std::uint16_t kStoreFull = 3;

// Request fields: the item in bytes 2..7, an offset or a count in 8..9, a
// write's data from byte 10.
constexpr std::size_t kAddressByte = 2;
constexpr std::size_t kIndexByte = 6;
constexpr std::size_t kOffsetOrCountByte = 8;
constexpr std::size_t kDataByte = 10;

struct Item {
    std::uint32_t address;
    std::uint16_t index;
    Bytes value;
};

void Put(Bytes& out, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t Get(const Bytes& in, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
    return value;
}

// The items of the store, read as far as its records are whole (a test may
// have written anything into the region).
class Store {
public:
    explicit Store(const Bytes& region) : capacity_(region.size()) {
        if (region.size() < kUsedFieldLength) return;
        const std::size_t end = std::min<std::size_t>(region.size(), kUsedFieldLength + Get(region, 0, 4));
        std::size_t at = kUsedFieldLength;
        while (at + kRecordHeaderLength <= end) {
            const std::size_t length = Get(region, at + 6, 2);
            const std::size_t value = at + kRecordHeaderLength;
            if (value + length > end) break;
            items_.push_back({Get(region, at, 4), static_cast<std::uint16_t>(Get(region, at + 4, 2)),
                              Bytes(region.begin() + static_cast<std::ptrdiff_t>(value),
                                    region.begin() + static_cast<std::ptrdiff_t>(value + length))});
            at = value + length;
        }
    }

    Item* Find(std::uint32_t address, std::uint16_t index) {
        auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const Item& item) { return item.address == address && item.index == index; });
        return it == items_.end() ? nullptr : &*it;
    }

    // Appends to the item, making it when absent; false when the store has no
    // room for the bytes (and the record of a new item).
    bool Append(std::uint32_t address, std::uint16_t index, std::span<const std::uint8_t> data) {
        Item* item = Find(address, index);
        const std::size_t needed = data.size() + (item == nullptr ? kRecordHeaderLength : 0);
        if (Used() + needed > capacity_) return false;
        if (item == nullptr) item = &items_.emplace_back(Item{address, index, {}});
        item->value.insert(item->value.end(), data.begin(), data.end());
        return true;
    }

    void ClearLow16(std::uint16_t low) {
        std::erase_if(items_, [low](const Item& item) { return (item.address & 0xFFFF) == low; });
    }

    void SaveTo(Bytes& region) const {
        Bytes records;
        for (const Item& item : items_) {
            Put(records, item.address, 4);
            Put(records, item.index, 2);
            Put(records, static_cast<std::uint32_t>(item.value.size()), 2);
            records.insert(records.end(), item.value.begin(), item.value.end());
        }
        Bytes saved;
        Put(saved, static_cast<std::uint32_t>(records.size()), 4);
        saved.insert(saved.end(), records.begin(), records.end());
        saved.resize(capacity_, 0);
        region = std::move(saved);
    }

private:
    std::size_t Used() const {
        std::size_t used = kUsedFieldLength;
        for (const Item& item : items_) used += kRecordHeaderLength + item.value.size();
        return used;
    }

    std::size_t capacity_;
    std::vector<Item> items_;
};

std::uint32_t AddressOf(const Request& request) { return LittleEndian32(request, kAddressByte); }
std::uint16_t IndexOf(const Request& request) { return LittleEndian16(request, kIndexByte); }

Bytes GetSize(KeyState& state, const Request& request) {
    if (!Reaches(request, kOffsetOrCountByte)) return StatusAnswer(kCannotServe);
    Store store(state.Region(kDyData));
    const Item* item = store.Find(AddressOf(request), IndexOf(request));
    if (item == nullptr) return StatusAnswer(kNoSuchItem);
    const auto size = static_cast<std::uint16_t>(item->value.size());
    const std::uint8_t size_bytes[] = {static_cast<std::uint8_t>(size & 0xFF), static_cast<std::uint8_t>(size >> 8)};
    return StatusAnswer(kDone, size_bytes);
}

Bytes GetData(KeyState& state, const Request& request) {
    if (!Reaches(request, kDataByte)) return StatusAnswer(kCannotServe);
    Store store(state.Region(kDyData));
    const Item* item = store.Find(AddressOf(request), IndexOf(request));
    if (item == nullptr) return StatusAnswer(kNoSuchItem);
    const std::size_t offset = LittleEndian16(request, kOffsetOrCountByte);
    if (offset > item->value.size()) return StatusAnswer(kCannotServe);
    const std::size_t count = std::min(item->value.size() - offset, kLargestAnswerData);
    return StatusAnswer(kDone, std::span(item->value).subspan(offset, count));
}

Bytes SetData(KeyState& state, const Request& request) {
    const std::size_t count = LittleEndian16(request, kOffsetOrCountByte);
    const auto data = request.Bytes(kDataByte, count);
    if (!Reaches(request, kDataByte) || data.size() < count) return StatusAnswer(kCannotServe);
    Bytes& region = state.Region(kDyData);
    Store store(region);
    const Item* item = store.Find(AddressOf(request), IndexOf(request));
    if ((item == nullptr ? 0 : item->value.size()) + count > kLargestItem) return StatusAnswer(kCannotServe);
    if (!store.Append(AddressOf(request), IndexOf(request), data)) return StatusAnswer(kStoreFull);
    store.SaveTo(region);
    return StatusAnswer(kDone);
}

Bytes ClearData(KeyState& state, const Request& request) {
    if (!Reaches(request, kAddressByte + 2)) return StatusAnswer(kCannotServe);
    Bytes& region = state.Region(kDyData);
    Store store(region);
    store.ClearLow16(LittleEndian16(request, kAddressByte));
    store.SaveTo(region);
    return StatusAnswer(kDone);
}

}  // namespace

void RegisterDynamicDataCommands(CommandTable& table) {
    table.AddRegion(kDyData, Bytes(kStoreSize, 0));
    table.On(CmdGetDyDataSize, GetSize);
    table.On(CmdGetDyData, GetData);
    table.On(CmdSetDyData, SetData);
    table.On(CmdClearDyData, ClearData);
}

}  // namespace k5sim
