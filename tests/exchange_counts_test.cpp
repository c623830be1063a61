// How many request bytes each single-exchange export hands the transfer and
// how many answer bytes it reads, as the key's layouts count them. The
// request bytes past those handed are zero on the wire anyway, so only the
// transfer's arguments show these counts: this program's own Hanldetransfe
// stands in for the library's (the library reaches it through its exported
// name) and records each call instead of reaching a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "vexlan.h"

namespace {

// One recorded call of the transfer function. The handed and read fields are the byte counts the
// export passed, not the sizes of its buffers.
struct Call {
    int command;  // request byte 1, or -1 when no request is handed
    int handed;
    int read;
    int size;
    // Lets a whole vector of calls be compared in a single check.
    bool operator==(const Call&) const = default;
};

std::vector<Call> g_calls;

// Every answer byte 0x20: each SM2 status test passes, and nothing else here
// depends on the answer.
constexpr unsigned char kAnswerByte = 0x20;

}  // namespace

extern "C" int Hanldetransfe(const char* /*path*/, const unsigned char* req, int in, unsigned char* ans, int out,
                             int size) {
    // The count leaves out byte 0, which precedes the command: NT_GetVersion hands over 1 byte,
    // and that byte is req[1]. The guard covers NT_Read, which hands over no request.
    g_calls.push_back({in > 0 && req != nullptr ? req[1] : -1, in, out, size});
    // The smaller of the two lengths is used, so the fill does not exceed the report size even if
    // an export asks to read more.
    if (ans != nullptr && out > 0) std::memset(ans, kAnswerByte, static_cast<std::size_t>(std::min(out, size)));
    // Success makes the export carry on as it would after a real exchange.
    return ErrNone;
}

namespace {

constexpr const char* kPath = "/dev/hidraw-none";

// GoogleTest finds this function by the argument's type and prints the fields when a comparison
// fails, where it would otherwise show raw bytes.
void PrintTo(const Call& call, std::ostream* os) {
    *os << "{command " << call.command << ", handed " << call.handed << ", read " << call.read << ", size "
        << call.size << "}";
}

TEST(ExchangeCountsTest, EachExportHandsAndReadsWhatItsLayoutCounts) {
    // Both buffers are longer than the largest count in the table, 258, so the exports have room
    // for everything they copy.
    unsigned char in[300] = {};
    unsigned char out[300] = {};
    // One variable can serve for several arguments at once, because the values are not checked,
    // just the counts.
    unsigned char b = 0;
    uint32_t word = 0;
    int32_t id = 0;
    uint16_t size = 0;
    struct Case {
        const char* name;
        std::function<void()> call;
        int command, handed, read;
    };
    // Variable lengths appear at both ends of their range to show the fixed part. GetDyDataSize
    // hands over 7 bytes: command 1, address 4 and index 2. SubSetDyDataValueByMemAddr adds 2 for
    // the length and then the data, so 10 bytes give 19 and 247 give 256. NT_SM2_Dec of 225 hands
    // over 19 + 225 = 244 and reads 4 + 128 = 132, since the plaintext is 97 bytes shorter than
    // the ciphertext.
    const Case cases[] = {
        {"NT_GetVersion", [&] { NT_GetVersion(&word, kPath); }, 0x01, 1, 1},
        {"F_GetVerEx", [&] { F_GetVerEx(&word, kPath); }, 0x05, 1, 1},
        {"NT_GetFunctionVersion", [&] { NT_GetFunctionVersion(&word, kPath); }, 0x8C, 1, 2},
        {"GetID", [&] { GetID(&id, &id, kPath); }, 0x02, 1, 8},
        {"NT_SetID", [&] { NT_SetID(in, kPath); }, 0x07, 9, 1},
        {"NT_GetProduceDate", [&] { NT_GetProduceDate(out, kPath); }, 0x0F, 1, 8},
        {"NT_ReSet", [&] { NT_ReSet(kPath); }, 0x20, 2, 1},
        {"NT_GetChipID", [&] { NT_GetChipID(out, kPath); }, 0x53, 2, 17},
        {"NT_SetHidOnly", [&] { NT_SetHidOnly(1, kPath); }, 0x55, 3, 1},
        {"NT_SetUReadOnly", [&] { NT_SetUReadOnly(kPath); }, 0x56, 3, 1},
        {"NT_Read", [&] { NT_Read(&b, &b, &b, &b, kPath); }, -1, 0, 4},
        {"NT_Write", [&] { NT_Write(&b, &b, &b, &b, kPath); }, 0x03, 5, 0},
        {"NT_Write_2", [&] { NT_Write_2(&b, &b, &b, &b, kPath); }, 0x04, 5, 0},
        {"NT_Write_New", [&] { NT_Write_New(&b, &b, &b, &b, kPath); }, 0x0A, 5, 0},
        {"NT_Write_2_New", [&] { NT_Write_2_New(&b, &b, &b, &b, kPath); }, 0x0B, 5, 0},
        {"NT_Cal", [&] { NT_Cal(in, out, kPath); }, 0x08, 9, 10},
        {"NT_Cal_New", [&] { NT_Cal_New(in, out, kPath); }, 0x0C, 9, 10},
        {"NT_SetCal_2", [&] { NT_SetCal_2(in, 0, kPath); }, 0x09, 11, 3},
        {"NT_SetCal_New", [&] { NT_SetCal_New(in, 1, kPath); }, 0x0D, 11, 3},
        {"GetDyDataSize", [&] { GetDyDataSize(1, 2, &size, kPath); }, 0x9E, 7, 4},
        {"SubGetDyDataValueByMemAddr of 10", [&] { SubGetDyDataValueByMemAddr(1, 2, 3, out, 10, kPath); }, 0x9F, 9,
         12},
        {"SubSetDyDataValueByMemAddr of 10", [&] { SubSetDyDataValueByMemAddr(1, 2, in, 10, kPath); }, 0xA0, 19, 2},
        {"SubSetDyDataValueByMemAddr of 247", [&] { SubSetDyDataValueByMemAddr(1, 2, in, 247, kPath); }, 0xA0, 256,
         2},
        {"ClearDyData", [&] { ClearDyData(1, kPath); }, 0xA1, 3, 2},
        {"NT_Set_SM2_KeyPair", [&] { NT_Set_SM2_KeyPair(in, in, in, nullptr, kPath); }, 0x32, 178, 1},
        {"NT_Get_SM2_PubKey", [&] { NT_Get_SM2_PubKey(out, out, out, kPath); }, 0x33, 2, 146},
        {"NT_GenKeyPair", [&] { NT_GenKeyPair(out, out, kPath); }, 0x37, 2, 98},
        {"NT_Set_Pin", [&] { NT_Set_Pin(in, in, kPath); }, 0x36, 34, 2},
        {"NT_SM2_Enc of 0", [&] { NT_SM2_Enc(in, out, 0, kPath); }, 0x34, 3, 100},
        {"NT_SM2_Enc of 158", [&] { NT_SM2_Enc(in, out, 158, kPath); }, 0x34, 161, 258},
        {"NT_SM2_Dec of 97", [&] { NT_SM2_Dec(in, out, 97, in, kPath); }, 0x35, 116, 4},
        {"NT_SM2_Dec of 225", [&] { NT_SM2_Dec(in, out, 225, in, kPath); }, 0x35, 244, 132},
        {"NT_Sign", [&] { NT_Sign(in, out, in, kPath); }, 0x51, 50, 66},
        {"NT_Sign_2", [&] { NT_Sign_2(in, out, in, kPath); }, 0x54, 50, 66},
        {"NT_Verfiy", [&] { NT_Verfiy(in, in, &word, kPath); }, 0x52, 98, 3},
        {"NT_OpenKey", [&] { NT_OpenKey("0123", kPath); }, 0x87, 9, 2},
        {"CloseKey", [&] { CloseKey(kPath); }, 0x88, 1, 2},
        {"WriteEprom of 0", [&] { WriteEprom(in, 0, 0, "1", "2", kPath); }, 0x8D, 14, 2},
        {"WriteEprom of 242", [&] { WriteEprom(in, 0, 242, "1", "2", kPath); }, 0x8D, 256, 2},
        {"ReadEprom of 8", [&] { ReadEprom(out, 0, 8, "1", "2", kPath); }, 0x8E, 14, 10},
        {"NT_SetPwd_28K", [&] { NT_SetPwd_28K(1, "1", "2", "3", "4", kPath); }, 0x8F, 18, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        // The export's own result is ignored; what counts is the record it leaves in g_calls.
        c.call();
        // The expected vector has one entry, so an export that made a second exchange, or none,
        // would fail as well.
        EXPECT_EQ(g_calls, (std::vector<Call>{{c.command, c.handed, c.read, ReportSize}}));
    }
}

}  // namespace
