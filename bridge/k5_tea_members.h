// Members of K5: the host's TEA, the software twin of the key's block
// cipher (32 cycles, words little-endian). Included inside class K5 (k5.h).
// They reach no key, take no lock and hold no state.

// One 8-byte block in place under a 16-byte key.
static void EncBySoft(unsigned char* block, const unsigned char* key);
static void DecBySoft(unsigned char* block, const unsigned char* key);
// The hex text's digit pairs into out ((strlen + 1) / 2 bytes; an odd last
// digit a byte of its own), then its whole 8-byte blocks deciphered in place
// under the key of key_text; no NUL is added. A null hex converts nothing.
static void DecString(const char* hex, char* out, const char* key_text);
// The cipher key of a hex text: its first 32 digits, pairs from byte 0, an
// odd last digit a byte of its own, zeros after; a null text is all zeros.
static void MakeTeaKey(const char* key_text, unsigned char* key);
