// SM2DecString on any hex text (and any private key text): only the codes
// SM2Dec may give, and nothing written past the plain bytes its slots hold.
#include <cstring>

#include "fuzz_input.h"
#include "k5_result_codes.h"
#include "sm2_fuzz_key.h"

namespace {

constexpr std::size_t kSlot = 225, kPiece = 128, kOverhead = 97;

// 128 bytes per full slot, and the last slot's bytes beyond its overhead.
std::size_t PlainSize(std::size_t block_bytes) {
    const std::size_t last = block_bytes % kSlot;
    return block_bytes / kSlot * kPiece + (last > kOverhead ? last - kOverhead : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace k5fuzz;
    const FuzzInput input(data, size, 2);
    char* hex = input.Text(0);
    std::string priv = OrKey(input.Text(1), kFuzzKey.priv);
    auto plain = ExactBlock<char>(PlainSize(std::strlen(hex) / 2));

    const int result = SM2DecString(hex, plain.get(), priv.data());
    K5_FUZZ_CHECK(result == ErrNone || result == ErrSM2Hex || result == ErrSM2PointMul ||
                  result == ErrSM2Affine || result == ErrSM2Digest || result == ErrSM2Alloc ||
                  result == ErrLengthRange);
    return 0;
}
