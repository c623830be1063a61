// A HID report descriptor comes from whatever device answers: its feature
// report length is read from a block of exactly its size, is never negative,
// and never passes the largest length the bridge can be told.
#include <climits>
#include <cstring>

#include "fuzz_input.h"
#include "hid_report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto descriptor = k5fuzz::ExactBlock(size);
    if (size > 0) std::memcpy(descriptor.get(), data, size);
    const auto length = k5::platform::FeatureReportByteLength({descriptor.get(), size});
    if (length) K5_FUZZ_CHECK(*length >= 0 && *length <= INT_MAX);
    return 0;
}
