// Members of K5: the key's block cipher (8-byte blocks under a 16-byte key
// that is loaded in two halves). Included inside class K5 (k5.h). The _New
// forms differ only in their command codes (0x0C, 0x0D for 0x08, 0x09).

// ---- command builders (no lock) ----------------------------------------------
// out gets the 8 answer bytes whenever the exchange succeeded, also when the
// key's done marker is missing (ErrArgument); in and out may be the same.
int CmdCal(const unsigned char* in, unsigned char* out, const char* path) const;
int CmdCalNew(const unsigned char* in, unsigned char* out, const char* path) const;
// Selector 0 carries key bytes 8..15, selector 1 bytes 0..7; any selector is
// sent as given.
int CmdSetCalKey(const unsigned char* half, std::uint8_t selector, const char* path) const;
int CmdSetCalKeyNew(const unsigned char* half, std::uint8_t selector, const char* path) const;

// ---- operations ------------------------------------------------------------------
// One block under the lock.
int Cal(const unsigned char* in, unsigned char* out, const char* path) const;
int Cal_New(const unsigned char* in, unsigned char* out, const char* path) const;
// The key of a hex text (its first 32 digits; an odd last digit a byte of
// its own), both halves under one hold of the lock, the second only after
// the first was taken.
int SetCal_2(const char* key_text, const char* path) const;
int SetCal_New(const char* key_text, const char* path) const;
// The text with its NUL, zero-filled to at least 8 bytes: its whole blocks
// enciphered by the key (the lock taken per block), a shorter tail plain,
// as upper-case hex into out_hex (2 * max(strlen + 1, 8) + 1 bytes). A failed
// block leaves out_hex untouched. A null text is the empty text.
int EncString(const char* text, char* out_hex, const char* path) const;
int EncString_New(const char* text, char* out_hex, const char* path) const;

private:
int CalBlock(std::uint8_t cmd, const unsigned char* in, unsigned char* out, const char* path) const;
// new_codes: the _New forms' commands.
int LoadCalKey(bool new_codes, const char* key_text, const char* path) const;
int EncipherText(bool new_codes, const char* text, char* out_hex, const char* path) const;

public:
