// Members of K5: opening and closing the key, finding the key that opens
// with a key password, and the guarded storage with its passwords. Included
// inside class K5 (k5.h). Builders make one exchange through
// HanldetransferEx and take no lock; the storage commands carry a 16-bit
// address and each password half as a PasswordText (9 bytes).

static constexpr int kPasswordTextSize = 9;

// ---- command builders ---------------------------------------------------
// 16 key bytes: digit pairs of the text from the left, an odd last digit a
// byte of its own, zeros after them.
int CmdOpenKey(const char* password_hex, const char* path) const;
// At most 232 bytes (ErrArgument, nothing sent).
int CmdWriteEprom(const unsigned char* src, int address, std::uint8_t n, const char* pw_high, const char* pw_low,
                  const char* path) const;
// dst gets the n answer bytes (at most 232) whatever the result.
int CmdReadEprom(unsigned char* dst, int address, std::uint8_t n, const char* pw_high, const char* pw_low,
                 const char* path) const;
// Selector 0 the read password, any other the write password; old password
// halves, then new.
int CmdSetEpromPassword(int selector, const char* high1, const char* low1, const char* high2, const char* low2,
                        const char* path) const;

// ---- operations -----------------------------------------------------------
// ErrKeyTooLong for more than 16 characters, before the lock.
int OpenKey(const char* password_hex, const char* path) const;
// Through GetBufNoCarry, which takes the lock for its exchange.
int CloseKey(const char* path) const;
// The index-th key that opens with the password, counted among those that
// do; every key tried gets 0x87 and then 0x88, each step under its own lock.
// ErrOpen and the empty text when there is none.
int FindK5(int index, const char* password_hex, char* path) const;
// Pieces of 232 bytes at address + 232 per piece, under one lock; the
// password halves are hex texts.
int WriteEprom(const unsigned char* src, int address, std::uint32_t count, const char* pw_high, const char* pw_low,
               const char* path) const;
int ReadEprom(unsigned char* dst, int address, std::uint32_t count, const char* pw_high, const char* pw_low,
              const char* path) const;
// The storage's read (selector 0) or write password, from the old password's
// halves (high1, low1) to the new one's (high2, low2).
int SetEpromPassword(int selector, const char* high1, const char* low1, const char* high2, const char* low2,
                     const char* path) const;
int NewSetReadPassword(const char* high1, const char* low1, const char* high2, const char* low2,
                       const char* path) const;
int NewSetWritePassword(const char* high1, const char* low1, const char* high2, const char* low2,
                        const char* path) const;
