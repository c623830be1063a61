// Members of K5: user memory (496 user bytes, then the read and the write
// password at 496 and 504), its texts, its passwords and the calculation
// area. Included inside class K5 (k5.h).
//
// Builders open the key first and then test their arguments, so an
// unreachable key answers ErrOpen before a bad range is seen; a refusal
// closes the key again unsent. Addresses and block lengths are 16-bit.
// Passwords travel as the 8 bytes myconvert makes of a pair.

// ---- command builders (no lock) ----------------------------------------------
// One byte; the address counts unsigned: above 495 is ErrAddressRange.
int CmdReadByte(unsigned char* value, std::int16_t address, const unsigned char* password, const char* path) const;
// One byte; the address counts unsigned: above 511 is ErrAddressRange.
int CmdWriteByte(unsigned char value, std::int16_t address, const unsigned char* password, const char* path) const;
// At most 255 bytes, never past byte 510; a negative length is
// ErrLengthRange. A refused read leaves out untouched.
int CmdReadBlock(unsigned char* out, std::int16_t address, std::int16_t length, const unsigned char* password,
                 const char* path) const;
// At most 255 bytes, never past byte 511; a negative length is ErrLengthRange.
int CmdWriteBlock(const unsigned char* in, std::int16_t address, std::int16_t length, const unsigned char* password,
                  const char* path) const;
// At most 8 bytes of the 2048-byte calculation area.
int CmdWriteCalArea(const unsigned char* in, std::int16_t address, std::int16_t length, const unsigned char* password,
                    const char* path) const;

// ---- operations (each under one hold of the lock) -----------------------------
// Byte commands at an address below 496.
int QRead(unsigned char* value, std::int16_t address, const char* pw_high, const char* pw_low, const char* path) const;
int QWrite(int value, std::int16_t address, const char* pw_high, const char* pw_low, const char* path) const;
// A range of the user area in pieces sized by the key's report: reads of
// its report length less 5, writes 8 fewer that never cross a multiple of
// the write piece. The range is tested first, then the report length; a
// length of 0 or less sends nothing. HID paths only.
int QReadEx(unsigned char* out, std::int16_t address, std::int16_t length, const char* pw_high, const char* pw_low,
            const char* path) const;
int QWriteEx(const unsigned char* in, std::int16_t address, std::int16_t length, const char* pw_high,
             const char* pw_low, const char* path) const;
// Texts end before byte 495 (ErrStringRange); the report length is asked
// first. A negative read length reads nothing and gives 0; a null text is
// the empty one, and the NUL is never written.
int QReadString(unsigned char* out, std::int16_t address, int length, const char* pw_high, const char* pw_low,
                const char* path) const;
int QWriteString(const char* text, std::int16_t address, const char* pw_high, const char* pw_low,
                 const char* path) const;
// The new password into its slot, with the current write password.
int SetReadPassword(const char* pw_high, const char* pw_low, const char* new_high, const char* new_low,
                    const char* path) const;
int SetWritePassword(const char* pw_high, const char* pw_low, const char* new_high, const char* new_low,
                     const char* path) const;
// The 8 bytes of the value pair at 2024 of the calculation area.
int SetCal(const char* pw_high, const char* pw_low, const char* new_high, const char* new_low,
           const char* path) const;

private:
// The key's piece length for reads (extra 0) or writes (extra 8): its
// report length less 5 + extra, at most 255; ErrSend when that leaves
// nothing to carry.
int PieceLength(const char* path, int extra, int* piece) const;
int ReadPieces(unsigned char* out, int address, int length, int piece, const unsigned char* password,
               const char* path) const;
// Pieces of `piece` bytes; aligned ones are cut at multiples of it in memory.
int WritePieces(const unsigned char* in, int address, int length, int piece, bool aligned,
                const unsigned char* password, const char* path) const;
int ChangePassword(int slot, const char* pw_high, const char* pw_low, const char* new_high, const char* new_low,
                      const char* path) const;

public:
