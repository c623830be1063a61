// Texts enciphered in pieces of 128 bytes, the NUL included, each piece in
// a slot of 225 bytes (the last one shorter), carried as upper-case hex.
#pragma once

namespace sub_sm2 {

// out_hex: 2 * size + 1 bytes for size = ceil(c / 128) * 97 + c, c the
// text's length with its NUL; written also after a failing piece (zeros
// from that piece on). The result is the code of the first failing piece.
int EncryptText(const char* text, char* out_hex, const char* x_hex, const char* y_hex);
// out: 128 bytes per full slot of the hex; pieces before a failing one stay
// deciphered there.
int DecryptText(const char* hex, char* out, const char* priv_hex);

}  // namespace sub_sm2
