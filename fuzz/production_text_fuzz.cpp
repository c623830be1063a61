// SnToProduceDate on any text: into exactly the 54 bytes it promises, a
// text of 39 to 53 bytes; and 16 characters without a NUL are read no
// further than those 16.
#include <algorithm>
#include <cstring>

#include "fuzz_input.h"
#include "vexlan.h"

namespace {

constexpr std::size_t kOutBytes = 54, kRecordDigits = 16;

void CheckDateText(const char* sn) {
    auto out = k5fuzz::ExactBlock<char>(kOutBytes);
    SnToProduceDate(sn, out.get());
    const std::size_t length = strnlen(out.get(), kOutBytes);
    K5_FUZZ_CHECK(length >= 39 && length <= 53);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace k5fuzz;
    const FuzzInput input(data, size, 1);
    const char* sn = input.Text(0);
    CheckDateText(sn);
    if (std::strlen(sn) >= kRecordDigits) {
        auto record = ExactBlock<char>(kRecordDigits);
        std::memcpy(record.get(), sn, kRecordDigits);
        CheckDateText(record.get());
    }
    return 0;
}
