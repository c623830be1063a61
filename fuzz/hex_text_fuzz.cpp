// The hex and password texts of vexlan: every conversion of one text, with
// outputs of exactly the documented sizes, and the digits' round trip.
#include <cctype>
#include <cstring>

#include "fuzz_input.h"
#include "vexlan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace k5fuzz;
    const FuzzInput input(data, size, 2);
    const char* hex = input.Text(0);
    const std::size_t length = std::strlen(hex);

    HexToInt(hex);
    unsigned char password[8];
    myconvert(hex, input.Text(1), password);
    unsigned char key[16];
    HexStringToByteArrayEx(hex, key);
    K5_FUZZ_CHECK(GetLen(hex) == static_cast<int>(length + 1));

    auto bytes = ExactBlock(length / 2);
    uint32_t big_length = 0;
    SwitchBigInteger2Byte(hex, bytes.get(), &big_length);
    SwitchChar2Byte(hex, bytes.get());
    HexStringToByteArray(hex, bytes.get());

    // A text of hex digits alone comes back as its upper-case digits.
    bool all_digits = true;
    for (std::size_t i = 0; i < length; ++i) all_digits = all_digits && std::isxdigit(static_cast<unsigned char>(hex[i]));
    if (all_digits) {
        const std::size_t pairs = length / 2;
        auto text = ExactBlock<char>(2 * pairs + 1);
        ByteArrayToHexString(bytes.get(), text.get(), static_cast<int>(pairs));
        for (std::size_t i = 0; i < 2 * pairs; ++i) {
            K5_FUZZ_CHECK(text[i] == std::toupper(static_cast<unsigned char>(hex[i])));
        }
        K5_FUZZ_CHECK(text[2 * pairs] == '\0');
    }
    return 0;
}
