// The 4-byte data register. The four write codes share one layout (request
// bytes 2..5 = b0..b3) and differ only in how this key stores them: 0x03 and
// 0x0A keep the bytes as sent, 0x04 and 0x0B keep their bitwise inverse, so a
// test can tell by reading back which code reached the key; the region
// "register_write_code" keeps the code of the last write, so all four are told
// apart. No write leaves an answer pending, so the next plain get reads the
// register. A write whose value the report's end cuts off changes nothing.
#include "k5_protocol.h"
#include "model/families/families.h"

namespace k5sim {
namespace {

const std::string kRegister = "data_register";
const std::string kLastWriteCode = "register_write_code";
constexpr std::size_t kRegisterSize = 4;
constexpr std::size_t kFirstValueByte = 2;

Handler StoreRegister(bool inverted) {
    return [inverted](KeyState& state, const Request& request) {
        // A value cut off by the report's end is not stored at all.
        if (request.Size() < kFirstValueByte + kRegisterSize) return Bytes{};
        Bytes& value = state.Region(kRegister);
        for (std::size_t i = 0; i < value.size(); ++i) {
            const std::uint8_t b = request.Byte(kFirstValueByte + i);
            value[i] = inverted ? static_cast<std::uint8_t>(~b) : b;
        }
        state.Region(kLastWriteCode)[0] = request.Command();
        return Bytes{};
    };
}

}  // namespace

void RegisterDataRegisterCommands(CommandTable& table) {
    table.AddRegion(kRegister, Bytes(kRegisterSize, 0));
    table.AddRegion(kLastWriteCode, Bytes(1, 0));
    table.On(CmdRegisterWrite, StoreRegister(false));
    table.On(CmdRegisterWriteNew, StoreRegister(false));
    table.On(CmdRegisterWrite2, StoreRegister(true));
    table.On(CmdRegisterWrite2New, StoreRegister(true));
    table.OnRegisterRead([](KeyState& state) { return state.Region(kRegister); });
}

}  // namespace k5sim
