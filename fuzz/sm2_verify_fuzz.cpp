// SM2Verfiy on any user id, message, key texts and signature text: only its
// documented result codes, and a signature it accepts is one OpenSSL
// accepts for the numbers those texts read as.
#include <string>

#include "fuzz_input.h"
#include "k5_result_codes.h"
#include "sm2_fuzz_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace k5fuzz;
    const FuzzInput input(data, size, 5);
    const char* id = input.Text(0);
    const char* message = input.Text(1);
    const char* x = OrKey(input.Text(2), kFuzzKey.x);
    const char* y = OrKey(input.Text(3), kFuzzKey.y);
    const char* signature = input.Text(4);

    const int result = SM2Verfiy(id, message, x, y, signature);
    K5_FUZZ_CHECK(result == ErrNone || result == ErrSM2Verify || result == ErrSM2Alloc || result == ErrSM2Hex ||
                  result == ErrSM2KeyGroup || result == ErrSM2CheckKey);
    if (result != ErrNone) return 0;

    // r is read from the first 64 characters, s from the 64 after them.
    const std::string text(signature);
    const std::string r = CanonicalHex(text.substr(0, 64).c_str());
    const std::string s = CanonicalHex(text.substr(64, 64).c_str());
    const sm2test::KeyTexts key{"", CanonicalHex(x), CanonicalHex(y)};
    K5_FUZZ_CHECK(!r.empty() && !s.empty() && !key.x.empty() && !key.y.empty());
    K5_FUZZ_CHECK(sm2test::OpenSslVerify(sm2test::KeyFromTexts(key).get(), id,
                                         sm2test::Sm3(sm2test::BytesOf(message)),
                                         sm2test::DerOfSignatureText(r + s)));
    return 0;
}
