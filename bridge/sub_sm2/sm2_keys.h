// Key pairs on the module's curve.
#pragma once

namespace sub_sm2 {

// Generates a pair and writes d, xA and yA as 64 upper-case hex digits and
// a NUL (65 bytes each); the outputs are untouched on failure.
int GenerateKeyPair(char* priv_hex, char* x_hex, char* y_hex);

}  // namespace sub_sm2
