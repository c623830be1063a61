// SM2Dec on any block (and any private key text): only its documented
// result codes, nothing written past size - 97 bytes, and a block it
// accepts under the fuzz key deciphers the same with OpenSSL.
#include <algorithm>
#include <cstring>

#include "fuzz_input.h"
#include "k5_result_codes.h"
#include "sm2_fuzz_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace k5fuzz;
    const FuzzInput input(data, size, 1);
    const char* priv = OrKey(input.Text(0), kFuzzKey.priv);
    const int block_size = static_cast<int>(std::min<std::size_t>(input.RestSize(), 1 << 20));
    auto plain = ExactBlock(static_cast<std::size_t>(std::max(block_size - 97, 0)));

    const int result = SM2Dec(input.Rest(), block_size, plain.get(), priv);
    K5_FUZZ_CHECK(result == ErrNone || result == ErrSM2Hex || result == ErrSM2PointMul ||
                  result == ErrSM2Affine || result == ErrSM2Digest || result == ErrSM2Alloc ||
                  result == ErrLengthRange);
    if (result == ErrNone && input.Text(0)[0] == '\0') {
        const sm2test::Bytes block(input.Rest(), input.Rest() + block_size);
        const auto reference = sm2test::OpenSslDecrypt(sm2test::KeyFromTexts(kFuzzKey).get(), sm2test::DerOfBlock(block));
        K5_FUZZ_CHECK(reference.has_value() && reference->size() == static_cast<std::size_t>(block_size - 97));
        K5_FUZZ_CHECK(std::equal(reference->begin(), reference->end(), plain.get()));
    }
    return 0;
}
