// Members of K5: the key's identity, versions, reset and settings.
// Included inside class K5 (k5.h). Builders make one exchange and take no
// lock; every read buffer starts as zeros, and a failed exchange writes
// nothing to the caller.

// ---- command builders ---------------------------------------------------
int CmdGetVersion(std::uint32_t* version, const char* path) const;
int CmdGetVersionEx(std::uint32_t* version, const char* path) const;
// The version is written before the status s is judged: s != 0 gives s - 256.
int CmdGetFunctionVersion(std::uint32_t* version, const char* path) const;
// The 8 ID bytes as two words, most significant byte first.
int CmdGetID(std::uint32_t* id1, std::uint32_t* id2, const char* path) const;
int CmdSetID(const unsigned char* id, const char* path) const;
// ErrSM2Status unless the key answers 0x20; chip_id is then untouched.
int CmdGetChipID(unsigned char* chip_id, const char* path) const;
int CmdGetProduceDate(unsigned char* record, const char* path) const;
int CmdReset(const char* path) const;
// Flag byte 0x00 (on) when enable is nonzero, else 0xFF (off).
int Sub_SetOnly(int enable, std::uint8_t cmd, const char* path) const;
int CmdSetHidOnly(int enable, const char* path) const;
int CmdSetUReadOnly(const char* path) const;

// ---- operations (each under the lock) ------------------------------------
int NT_GetVersion(std::uint32_t* version, const char* path) const;
int NT_GetVersionEx(std::uint32_t* version, const char* path) const;
int GetFuncVer(std::uint32_t* version, const char* path) const;
int GetID(std::uint32_t* id1, std::uint32_t* id2, const char* path) const;
int ReSet(const char* path) const;
// The ID from at most the first 16 characters of id_hex, digit pairs from
// the left, an odd last digit a byte of its own; a null text is all zeros.
int SetID(const char* id_hex, const char* path) const;
// 32 hex digits and a NUL (33 bytes), written whatever the result: zeros
// after a failure.
int GetChipID(char* out, const char* path) const;
// 16 hex digits and a NUL (17 bytes), also written after a failure.
int GetProduceDate(char* out, const char* path) const;
int SetHidOnly(int enable, const char* path) const;
int SetUReadOnly(const char* path) const;
