// The Java bridge's own hex and password texts (K5's host conversions),
// with outputs of exactly the documented sizes, and the digits' round trip.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "fuzz_input.h"
#include "k5.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace k5fuzz;
    const FuzzInput input(data, size, 2);
    const char* hex = input.Text(0);
    const std::size_t length = std::strlen(hex);

    K5::HexToInt(hex);
    unsigned char password[8];
    K5::myconvert(hex, input.Text(1), password);
    auto half = ExactBlock<char>(9);
    K5::MakePasswordText(hex, half.get());
    K5_FUZZ_CHECK(std::strlen(half.get()) == 8);

    auto key = ExactBlock((std::min<std::size_t>(length, 32) + 1) / 2);
    K5::HexStringToByteArrayEx(hex, key.get());
    auto pairs = ExactBlock(length / 2);
    K5::SwitchChar2Byte(hex, pairs.get());
    auto bytes = ExactBlock((length + 1) / 2);
    K5::HexStringToByteArray(hex, bytes.get());

    // A text of hex digits alone comes back as its upper-case digits.
    bool all_digits = true;
    for (std::size_t i = 0; i < length; ++i) all_digits = all_digits && std::isxdigit(static_cast<unsigned char>(hex[i]));
    if (all_digits && length % 2 == 0) {
        auto text = ExactBlock<char>(length + 1);
        K5::ByteArrayToHexString(bytes.get(), text.get(), static_cast<int>(length / 2));
        for (std::size_t i = 0; i < length; ++i) {
            K5_FUZZ_CHECK(text[i] == std::toupper(static_cast<unsigned char>(hex[i])));
        }
    }
    return 0;
}
