// Members of K5: program download, the download key, running and
// continuing programs, their variables and API parameters, and enciphered
// image files. Included inside class K5 (k5.h). Builders make one exchange
// through HanldetransferEx and take no lock; their result is the exchange's
// failure or the key's status word.

// ---- command builders ---------------------------------------------------
// The flag byte is 1 for any nonzero flag.
int CmdStartDownLoad(int flag, const char* path) const;
// At most 254 bytes fit one request (ErrArgument, nothing sent).
int CmdDownLoadData(const unsigned char* src, std::uint8_t n, const char* path) const;
int CmdRunFun(const unsigned char* name, int len, const char* path) const;
// out_hex (17 bytes): the 8 answer bytes as hex, whatever the result.
int CmdSetDownLoadKey(const char* old_key, const char* new_key, char* out_hex, const char* path) const;
// At most 249 bytes; the low 16 bits of address.
int CmdSetVar(const unsigned char* src, int address, std::uint8_t n, const char* path) const;
// dst gets the n answer bytes (at most 253) whatever the result.
int CmdGetVar(unsigned char* dst, int address, std::uint8_t n, const char* path) const;
// m = the answer's length byte; dst (252 bytes) gets m bytes, or a full
// piece of 251 when m is 0 (more follows), whatever the result. A length
// byte past 252 takes the 252 bytes the answer holds.
int CmdGetApiParam(unsigned char* dst, std::uint8_t* m, const char* path) const;
int CmdSetApiParam(const unsigned char* src, std::uint8_t n, const char* path) const;
// Through GetBufCarryData, which takes the lock for its exchange.
int CmdSetDownLoadSize(std::uint16_t length, const char* path) const;

// ---- host routines --------------------------------------------------------
// Sixteen 0xFF bytes under the first 16 bytes of the text (none for null).
static void CopyKeyToBuf(unsigned char* dst, const char* text);
// True when the key reports function version 255 (GetFuncVer, its own lock).
bool IsFuncVer255(const char* path) const;

// ---- operations -----------------------------------------------------------
// 0x81, then pieces of 252 (flag 0) or 248 bytes, under one lock.
int DownLoadData(int flag, const unsigned char* data, std::uint32_t len, const char* path) const;
// The file read whole, then DownLoadData; when that succeeded on a key of
// function version 255, 0x97 with the length modulo 65536 and its result.
// Each step takes the lock on its own.
int DownLoadBinFile(int flag, const char* file, const char* path) const;
// The input read whole first, its whole 8-byte blocks TEA-enciphered under
// the download key of key_text, then written to out_file: in and out may
// be the same file, and a failed read leaves the output alone. No key, no
// lock.
int EncBinFile(const char* in_file, const char* out_file, const char* key_text) const;
int RunFuntion(const char* name, const char* path) const;
int ContinuRun(const char* path) const;
int SetVar(const unsigned char* src, int address, std::uint32_t count, const char* path) const;
int GetVar(unsigned char* dst, int address, std::uint32_t count, const char* path) const;
// The key's pieces until its last, at most kApiParamPieces of them; no more
// than room bytes are written to dst. ErrLengthRange when the key sends
// more pieces than that.
static constexpr int kApiParamPieces = 262;
int GetApiParam(unsigned char* dst, const char* path, std::uint32_t room) const;
// Pieces of 251, the last the rest; a count of 0 sends nothing.
int SetApiParam(const unsigned char* src, std::uint32_t count, const char* path) const;
int SetDownLodKey(const char* old_key, const char* new_key, char* out_hex, const char* path) const;
