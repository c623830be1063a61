// The SM2 fuzzers' key pair: the seed corpus's blocks and signatures are
// made under it, so mutations of them reach the module's deepest paths.
#pragma once

#include <openssl/bn.h>

#include <string>

#include "jplenox_sm2.h"
#include "openssl_reference.h"

namespace k5fuzz {

inline const sm2test::KeyTexts kFuzzKey{
    "3852AC954A63E71DFBC7E7BB5D352EE23D1709525DACDFA9EF4CB4965FF19724",
    "E6BA73F3A23220B65A921C464BFBDBCD81A698AECDA98067C7697E613EAF9C9B",
    "3F83126769BB597138BDEE05E76FE8644296F086A302171638F34518E59A3D85",
};

// A text's own text, or the fuzz key's when it is empty.
inline const char* OrKey(const char* text, const std::string& key_text) {
    return text[0] != '\0' ? text : key_text.c_str();
}

// The number a hex text reads as (its leading run of hex digits), as 64
// upper-case digits; empty when it has none or needs more than 32 bytes.
inline std::string CanonicalHex(const char* text) {
    BIGNUM* number = nullptr;
    std::string canonical;
    if (BN_hex2bn(&number, text) > 0) {
        sm2test::Bytes field(32);
        if (BN_bn2binpad(number, field.data(), 32) == 32) canonical = sm2test::Hex(field);
    }
    BN_free(number);
    return canonical;
}

}  // namespace k5fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    IniSM2();
    return 0;
}
