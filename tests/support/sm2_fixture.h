// Ground for the device SM2 tests: a key holding a pair that OpenSSL made,
// stored straight into the key's regions, and the bridge's software SM2
// module ready as a second independent implementation.
#pragma once

#include <string>

#include "jplenox_sm2.h"
#include "memory_fixture.h"
#include "openssl_reference.h"

namespace k5test {

// The emulated key's factory PIN.
inline const Bytes kFactoryPin = FromHex("31323334353600000000000000000000");
inline const Bytes kWrongPin = FromHex("31323334353700000000000000000000");

class Sm2Test : public SimTest {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(IniSM2(), ErrNone); }
    static void TearDownTestSuite() { ReleaseSM2(); }

    // An OpenSSL key pair with `id` beside it, put into the key.
    sm2test::KeyTexts StoreOpenSslPair(const std::string& id = "1234567812345678") {
        const sm2test::KeyTexts texts = sm2test::TextsOfKey(sm2test::NewOpenSslKey().get());
        Bytes user_id(80, 0);
        std::copy(id.begin(), id.end(), user_id.begin());
        sim_.WriteRegion(key_.id, "sm2_private_key", 0, FromHex(texts.priv));
        sim_.WriteRegion(key_.id, "sm2_public_key", 0, FromHex(texts.x + texts.y));
        sim_.WriteRegion(key_.id, "sm2_user_id", 0, user_id);
        openssl_key_ = sm2test::KeyFromTexts(texts);
        return texts;
    }

    Bytes Region(const std::string& name) const { return sim_.ReadRegion(key_.id, name); }

    sm2test::EvpKey openssl_key_;
};

}  // namespace k5test
