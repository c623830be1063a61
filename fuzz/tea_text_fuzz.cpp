// DecString and StrDec on any hex text and key text, into exactly the
// bytes they promise to write; and StrEnc's text coming back through them.
#include <algorithm>
#include <cstring>

#include "fuzz_input.h"
#include "vexlan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace k5fuzz;
    const FuzzInput input(data, size, 2);
    const char* text = input.Text(0);
    const char* key = input.Text(1);
    const std::size_t length = std::strlen(text);

    auto plain = ExactBlock<char>(length / 2);
    DecString(text, plain.get(), key);
    StrDec(text, plain.get(), key);

    // The first text as a plain text: enciphered, then deciphered again.
    const std::size_t block_bytes = std::max<std::size_t>(length + 1, 8);
    auto cipher_hex = ExactBlock<char>(2 * block_bytes + 1);
    StrEnc(text, cipher_hex.get(), key);
    K5_FUZZ_CHECK(std::strlen(cipher_hex.get()) == 2 * block_bytes);
    auto round_trip = ExactBlock<char>(block_bytes);
    DecString(cipher_hex.get(), round_trip.get(), key);
    K5_FUZZ_CHECK(std::memcmp(round_trip.get(), text, length + 1) == 0);
    return 0;
}
