// Members of K5: the key's 4-byte data register. Included inside class K5
// (k5.h). The register crosses as b0..b3, a value little-endian (b0 least
// significant). There is no status byte: only the transfer can fail.

// ---- command builders (no lock) ------------------------------------------
// The read sends no request: it only fetches the answer report.
int CmdRegisterRead(std::uint8_t* b0, std::uint8_t* b1, std::uint8_t* b2, std::uint8_t* b3,
                    const char* path) const;
// The writes send their code and the four bytes and fetch no answer.
int CmdRegisterWrite(const std::uint8_t* b0, const std::uint8_t* b1, const std::uint8_t* b2,
                     const std::uint8_t* b3, const char* path) const;
int CmdRegisterWrite2(const std::uint8_t* b0, const std::uint8_t* b1, const std::uint8_t* b2,
                      const std::uint8_t* b3, const char* path) const;
int CmdRegisterWriteNew(const std::uint8_t* b0, const std::uint8_t* b1, const std::uint8_t* b2,
                        const std::uint8_t* b3, const char* path) const;
int CmdRegisterWrite2New(const std::uint8_t* b0, const std::uint8_t* b1, const std::uint8_t* b2,
                         const std::uint8_t* b3, const char* path) const;

// ---- value forms (no lock) -------------------------------------------------
// value is written also after a failed read: then 0.
int ReadDword(std::uint32_t* value, const char* path) const;
int WriteDword(const std::int32_t* value, const char* path) const;
int WriteDword_2(const std::int32_t* value, const char* path) const;
int WriteDword_New(const std::int32_t* value, const char* path) const;
int WriteDword_2_New(const std::int32_t* value, const char* path) const;

// ---- operations (each under the lock) ------------------------------------
int sRead(std::uint32_t* value, const char* path) const;
int sWrite(int value, const char* path) const;
int sWrite_2(int value, const char* path) const;
// The write and the read back under one hold of the lock; a failed write
// leaves result untouched.
int sWriteEx(int value, std::uint32_t* result, const char* path) const;
int sWrite_2Ex(int value, std::uint32_t* result, const char* path) const;
int sWriteEx_New(int value, std::uint32_t* result, const char* path) const;
int sWrite_2Ex_New(int value, std::uint32_t* result, const char* path) const;

private:
int RegisterWrite(std::uint8_t cmd, const std::uint8_t* b0, const std::uint8_t* b1, const std::uint8_t* b2,
                  const std::uint8_t* b3, const char* path) const;
int WriteValue(std::uint8_t cmd, const std::int32_t* value, const char* path) const;
int WriteThenRead(std::uint8_t cmd, int value, std::uint32_t* result, const char* path) const;

public:
