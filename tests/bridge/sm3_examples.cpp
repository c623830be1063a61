// The two examples of GB/T 32905 through the module's SM3 alone, for a
// build on another processor: no test framework, the digests written out.
#include <cstdio>
#include <cstring>
#include <string>

#include "sm3.h"

namespace {

bool Check(const std::string& message, const char* expected) {
    sub_sm2::SM3Context context;
    sub_sm2::SM3Start(context);
    sub_sm2::SM3Update(context, reinterpret_cast<const unsigned char*>(message.data()),
                       static_cast<int>(message.size()));
    unsigned char digest[sub_sm2::kSM3DigestSize];
    sub_sm2::SM3Final(context, digest);
    char hex[2 * sub_sm2::kSM3DigestSize + 1];
    for (int i = 0; i < sub_sm2::kSM3DigestSize; ++i) std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
    const bool same = std::strcmp(hex, expected) == 0;
    std::printf("%s %zu bytes: %s\n", same ? "ok  " : "FAIL", message.size(), hex);
    return same;
}

}  // namespace

int main() {
    std::string abcd;
    for (int i = 0; i < 16; ++i) abcd += "abcd";
    const bool abc_ok = Check("abc", "66C7F0F462EEEDD9D1F2D46BDC10E4E24167C4875CF2F7A2297DA02B8F4BA8E0");
    const bool abcd_ok = Check(abcd, "DEBE9FF92275B8A138604889C18E5A4D6FDB70E5387E5765293DCBA39C0C5732");
    return abc_ok && abcd_ok ? 0 : 1;
}
