/* vexlan: the K5 key access library.
 *
 * Every device function takes the key's device path (as FindPort writes it)
 * as its last argument, except Hanldetransfe, which takes it first, and
 * returns a result code from k5_result_codes.h. Commands the key answers
 * with a status word (the guarded storage, dynamic data, programs) give a
 * nonzero one back as it came, so such a result may be positive. Each call
 * is complete in itself: no key handle or device list survives it. */
#ifndef VEXLAN_H
#define VEXLAN_H

#include <stdint.h>

#include "k5_protocol.h"
#include "k5_result_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VEXLAN_API __attribute__((visibility("default")))
#else
#define VEXLAN_API
#endif

/* ---- transfer and framing ---------------------------------------------- */

/* One exchange under the session-wide lock: sends req[1..in] as request
 * report 2 (when in > 0) and copies the first `out` bytes of answer report 1
 * into ans (when out > 0). A null req with in > 0 is refused with
 * ErrArgument; with a null ans the answer is fetched and dropped. */
VEXLAN_API int Hanldetransfe(const char *path, const unsigned char *req, int in,
                             unsigned char *ans, int out, int size);
/* Writes the path of the index-th key (from 0) with its NUL. The caller gives
 * room for the whole path; paths of 260 bytes or more are refused. */
VEXLAN_API int FindPort(int index, char *path_out);
/* Kept for callers of older kits: no handle is ever held, so this does
 * nothing and hands the value back. */
VEXLAN_API void *CloseUsbHandle(void *handle);
/* Hanldetransfe with the report size of the key, then the answer's first two
 * bytes as a little-endian signed status word. */
VEXLAN_API int HanldetransferEx(const unsigned char *req, int in, unsigned char *ans, int out,
                                const char *path);
/* Builds the request from a command code and a payload (at most 255 bytes of
 * it are carried, the rest cut); a nonzero status word of the answer is the
 * result. dst gets dstlen bytes: the answer data that follows the status
 * word, at most 255 bytes, and zeros past them; nothing after a failure. */
VEXLAN_API int GetBufCarryData(unsigned char cmd, const unsigned char *src, int srclen,
                               unsigned char *dst, int dstlen, const char *path);
VEXLAN_API int GetBufNoCarry(unsigned char cmd, unsigned char *dst, int dstlen, const char *path);
/* The longest data piece one report carries (252). It asks no key, and takes
 * its unused path first. */
VEXLAN_API int GetTrashBufLen(const char *path, uint32_t *len);

/* ---- key discovery ------------------------------------------------------ */

/* FindPort, and then the key's 8-byte key code as 16 hex digits and a NUL
 * into out_hex (17 bytes) when out_hex is given. A key whose code cannot be
 * read is still found: the result is 0 and the sixteen digits are all '0',
 * which means "not read". */
VEXLAN_API int FindK5(int index, char *out_hex, char *path);
/* The same as FindPort: this library reaches keys through HID only. */
VEXLAN_API int FindU(int index, char *path);
/* This library cannot reach a key's drive: *flag = 0 and ErrUDisk. */
VEXLAN_API int IsUReadOnly(uint32_t *flag, const char *drive);

/* ---- identity, versions and device settings --------------------------- */

/* Second names of one function: NT_GetIDVersion, NT_GetVersionEx, GetFuncVer,
 * ReSet, SetHidOnly and SetUReadOnly call NT_GetVersion, F_GetVerEx,
 * NT_GetFunctionVersion, NT_ReSet, NT_SetHidOnly and NT_SetUReadOnly. */

/* The key's version byte; a null argument gives ErrVersionArgument. */
VEXLAN_API int NT_GetVersion(uint32_t *version, const char *path);
VEXLAN_API int NT_GetIDVersion(uint32_t *version, const char *path);
/* The extended version byte. */
VEXLAN_API int F_GetVerEx(uint32_t *version, const char *path);
VEXLAN_API int NT_GetVersionEx(uint32_t *version, const char *path);
/* The function version byte, written also when the key answers a nonzero
 * status s; the result is then s - 256 (-255 to -1), a code of its own. */
VEXLAN_API int NT_GetFunctionVersion(uint32_t *version, const char *path);
VEXLAN_API int GetFuncVer(uint32_t *version, const char *path);
/* The 8-byte key ID as two numbers, each most significant byte first. */
VEXLAN_API int GetID(int32_t *id1, int32_t *id2, const char *path);
/* Writes the 8-byte key ID; ErrArgument when the key refuses. SetID takes it
 * as the digit pairs of at most 16 characters (an odd last digit ignored,
 * missing bytes 0; nothing past the 16th is read, so a text that fills 16
 * bytes needs no NUL); a null text is refused and nothing is sent. */
VEXLAN_API int NT_SetID(const unsigned char *id, const char *path);
VEXLAN_API int SetID(const char *id_hex, const char *path);
/* The 16-byte chip ID; ErrSM2Status when the key refuses. GetChipID writes
 * its 32 digits and a NUL (33 bytes) whatever the result: all '0' after a
 * failure. */
VEXLAN_API int NT_GetChipID(unsigned char *chip_id, const char *path);
VEXLAN_API int GetChipID(char *out, const char *path);
/* The 8-byte production record (year since 2000, month, day, hour, minute,
 * second, big-endian sequence number) as the key gives it; GetProduceDate
 * writes its 16 digits and a NUL (17 bytes), and nothing after a failure. */
VEXLAN_API int NT_GetProduceDate(unsigned char *record, const char *path);
VEXLAN_API int GetProduceDate(char *out, const char *path);
/* Resets the key; ErrArgument when it refuses. */
VEXLAN_API int NT_ReSet(const char *path);
VEXLAN_API int ReSet(const char *path);
/* Sends the setting command cmd, switching it on for a nonzero enable and
 * off for 0; ErrArgument when the key refuses. */
VEXLAN_API int Sub_SetOnly(int enable, unsigned char cmd, const char *path);
/* HID-only mode on (nonzero enable) or off. */
VEXLAN_API int NT_SetHidOnly(int enable, const char *path);
VEXLAN_API int SetHidOnly(int enable, const char *path);
/* Makes the key's mass-storage function read-only; Sub_SetOnly(0,
 * CmdSetUReadOnly, path) switches that off again. */
VEXLAN_API int NT_SetUReadOnly(const char *path);
VEXLAN_API int SetUReadOnly(const char *path);

/* ---- production record text ------------------------------------------- */

/* The 16 digits GetProduceDate writes as a dated UTF-8 text: year, month,
 * day, hour, minute, second and sequence number in decimal, each followed by
 * its separator (the characters for year, month, day, hour, minute, then
 * second, "--", sequence number and a full-width colon), 39 to 53 bytes and
 * a NUL; out holds at least 54 bytes.
 * Only the first 16 characters count, and a shorter text is never read past
 * its NUL: a field cut short counts the digits before it, a missing field 0.
 * Nothing is written when sn or out is null. */
VEXLAN_API void SnToProduceDate(const char *sn, char *out);

/* ---- data register ----------------------------------------------------- */

/* 4 bytes, a value little-endian (b0 least significant). The four write
 * codes (NT_Write 0x03, NT_Write_2 0x04, NT_Write_New 0x0A, NT_Write_2_New
 * 0x0B) share one layout; what each leaves in the register is the key's own.
 * Nothing is written to the caller after a failure. sRead is ReadDword. */
VEXLAN_API int NT_Read(unsigned char *b0, unsigned char *b1, unsigned char *b2, unsigned char *b3,
                       const char *path);
VEXLAN_API int NT_Write(const unsigned char *b0, const unsigned char *b1, const unsigned char *b2,
                        const unsigned char *b3, const char *path);
VEXLAN_API int NT_Write_2(const unsigned char *b0, const unsigned char *b1, const unsigned char *b2,
                          const unsigned char *b3, const char *path);
VEXLAN_API int NT_Write_New(const unsigned char *b0, const unsigned char *b1, const unsigned char *b2,
                            const unsigned char *b3, const char *path);
VEXLAN_API int NT_Write_2_New(const unsigned char *b0, const unsigned char *b1, const unsigned char *b2,
                              const unsigned char *b3, const char *path);
VEXLAN_API int ReadDword(int32_t *value, const char *path);
VEXLAN_API int sRead(int32_t *value, const char *path);
VEXLAN_API int WriteDword(const int32_t *value, const char *path);
VEXLAN_API int WriteDword_2(const int32_t *value, const char *path);
VEXLAN_API int sWrite(int32_t value, const char *path);
VEXLAN_API int sWrite_2(int32_t value, const char *path);
/* sWrite (sWrite_2), then ReadDword into *result: two exchanges, and another
 * caller's may come between them. A failed write makes no read; a null
 * result is found only after the write was made, and gives ErrArgument. */
VEXLAN_API int sWriteEx(int32_t value, int32_t *result, const char *path);
VEXLAN_API int sWrite_2Ex(int32_t value, int32_t *result, const char *path);

/* ---- hex text, numbers and password forms ------------------------------ */

/* Hex input is read case-insensitively and a character that is no hex digit
 * counts as 0, so none of these conversions fails. Hex output is two
 * upper-case digits per byte. */

/* The number of the text's last 8 digits; a nonzero digit 17 or more places
 * from the end gives 0xFFFFFFFF. A null text gives 0. */
VEXLAN_API uint32_t HexToInt(const char *text);
/* The 8-byte password of a pair of hex texts: HexToInt of each, big-endian,
 * high half first. A null text counts as 0. */
VEXLAN_API void myconvert(const char *high, const char *low, unsigned char *out);
/* Digit pairs to bytes, strlen(hex) / 2 of them; an odd last digit is
 * ignored and no NUL is written. SwitchChar2Byte is the same conversion. */
VEXLAN_API void HexStringToByteArray(const char *hex, unsigned char *out);
VEXLAN_API void SwitchChar2Byte(const char *hex, unsigned char *out);
/* As HexStringToByteArray over at most the first 32 digits (16 bytes): the
 * form of a cipher key text. */
VEXLAN_API void HexStringToByteArrayEx(const char *hex, unsigned char *out);
/* SwitchChar2Byte for a 32-byte SM2 number; *out_len is set to 32. */
VEXLAN_API void SwitchBigInteger2Byte(const char *hex, unsigned char *out, uint32_t *out_len);
/* Clears 64 bytes of out_hex, then writes 2 * len digits without a NUL;
 * out_hex holds at least max(64, 2 * len) bytes. */
VEXLAN_API void SwitchByte2Char(char *out_hex, const unsigned char *in, int len);
/* 2 * len digits and a NUL into out (2 * len + 1 bytes); nothing for len < 0. */
VEXLAN_API void ByteArrayToHexString(const unsigned char *in, char *out, int len);

/* ---- software TEA ------------------------------------------------------ */

/* TEA with 32 cycles on one 8-byte block in place; block and key words are
 * little-endian. */
VEXLAN_API void EncBySoft(unsigned char *block, const unsigned char *key);
VEXLAN_API void DecBySoft(unsigned char *block, const unsigned char *key);
/* in copied to out, then out enciphered (deciphered) under the 16-byte key of
 * a hex text of up to 32 digits; in and out may overlap. */
VEXLAN_API void EnCode(const unsigned char *in, unsigned char *out, const char *key_text);
VEXLAN_API void DeCode(const unsigned char *in, unsigned char *out, const char *key_text);
/* The text with its NUL, zero-filled to at least 8 bytes, its whole 8-byte
 * blocks enciphered and a shorter tail left plain, as hex text: out_hex
 * holds 2 * max(strlen(text) + 1, 8) + 1 bytes. The key's own cipher writes
 * the same layout, so either side can decipher the other's text. */
VEXLAN_API void StrEnc(const char *text, char *out_hex, const char *key_text);
/* Hex text of m digits to m / 2 bytes, whole blocks deciphered in place; no
 * NUL is added beyond what the deciphered bytes hold. StrDec is the same. */
VEXLAN_API void DecString(const char *hex, char *out, const char *key_text);
VEXLAN_API void StrDec(const char *hex, char *out, const char *key_text);
/* strlen(text) + 1; a null text counts as empty. */
VEXLAN_API int GetLen(const char *text);

/* ---- device block cipher ---------------------------------------------- */

/* The key enciphers with its own 16-byte key; it has two command pairs for
 * this, and each _New export is its twin on the other pair. */

/* One block; ErrArgument when the key does not mark it done, and out then
 * holds the 8 bytes it answered. in and out may be the same. Cal is NT_Cal. */
VEXLAN_API int NT_Cal(const unsigned char *in, unsigned char *out, const char *path);
VEXLAN_API int NT_Cal_New(const unsigned char *in, unsigned char *out, const char *path);
VEXLAN_API int Cal(const unsigned char *in, unsigned char *out, const char *path);
VEXLAN_API int Cal_New(const unsigned char *in, unsigned char *out, const char *path);
/* One key half: selector 0 carries key bytes 8..15, 1 bytes 0..7. */
VEXLAN_API int NT_SetCal_2(const unsigned char *half, unsigned char selector, const char *path);
VEXLAN_API int NT_SetCal_New(const unsigned char *half, unsigned char selector, const char *path);
/* The key of a hex text (as StrEnc takes it), loaded half 0 first; a failed
 * first half ends the load, a failed second leaves the first loaded. */
VEXLAN_API int SetCal_2(const char *key_text, const char *path);
VEXLAN_API int SetCal_New(const char *key_text, const char *path);
/* StrEnc's layout, each whole block enciphered by the key in its own
 * exchange; out_hex holds 2 * max(strlen(text) + 1, 8) + 1 bytes and keeps
 * its contents after a failure. */
VEXLAN_API int EncString(const char *text, char *out_hex, const char *path);
VEXLAN_API int EncString_New(const char *text, char *out_hex, const char *path);

/* ---- user memory and its passwords -------------------------------------- */

/* 512 bytes: the user area 0..495, then the read password (496..503) and the
 * write password (504..511). A password is 8 bytes, or a pair of hex texts
 * (high half, low half) turned into them as myconvert does. */

/* One byte; the password field of these two is 9 bytes, sent as given. */
VEXLAN_API int Read(unsigned char *value, int16_t address, const unsigned char *password, const char *path);
VEXLAN_API int Write(unsigned char value, int16_t address, const unsigned char *password, const char *path);
/* One block request. A read may run on into the password slots up to byte 510;
 * a write carries at most 244 bytes, the most one report holds whole. */
VEXLAN_API int Q_Read(unsigned char *out, int16_t address, int16_t length, const unsigned char *password,
                      const char *path);
VEXLAN_API int Q_Write(const unsigned char *in, int16_t address, int16_t length, const unsigned char *password,
                       const char *path);
/* The user area with a password pair: QRead and QWrite move one byte, QReadEx
 * reads in pieces of 16, QWriteEx writes in pieces that never cross a multiple
 * of 8. A failing piece ends the call; the pieces before it stand. */
VEXLAN_API int QRead(unsigned char *value, int16_t address, const char *pw_high, const char *pw_low,
                     const char *path);
VEXLAN_API int QWrite(unsigned char value, int16_t address, const char *pw_high, const char *pw_low,
                      const char *path);
VEXLAN_API int QReadEx(unsigned char *out, int16_t address, int16_t length, const char *pw_high,
                       const char *pw_low, const char *path);
VEXLAN_API int QWriteEx(const unsigned char *in, int16_t address, int16_t length, const char *pw_high,
                        const char *pw_low, const char *path);
/* Both changes are written under the current write password. */
VEXLAN_API int SetReadPassword(const char *pw_high, const char *pw_low, const char *new_high, const char *new_low,
                               const char *path);
VEXLAN_API int SetWritePassword(const char *pw_high, const char *pw_low, const char *new_high,
                                const char *new_low, const char *path);

/* ---- text storage in user memory ---------------------------------------- */

/* The key keeps no length or terminator: QWriteString stores the text's bytes
 * without the NUL, QReadString takes back `length` bytes and adds no NUL. A
 * text must end before byte 495. */
VEXLAN_API int QWriteString(const char *text, int16_t address, const char *pw_high, const char *pw_low,
                            const char *path);
VEXLAN_API int QReadString(unsigned char *out, int16_t address, int length, const char *pw_high,
                           const char *pw_low, const char *path);

/* ---- calculation area --------------------------------------------------- */

/* 2048 bytes that can be written, at most 8 at a time, and never read back.
 * SetCal writes the 8 bytes of the pair new_high, new_low at 2024. */
VEXLAN_API int Q_SetCal(const unsigned char *in, int16_t address, int16_t length, const unsigned char *password,
                        const char *path);
VEXLAN_API int SetCal(const char *pw_high, const char *pw_low, const char *new_high, const char *new_low,
                      const char *path);

/* ---- device flag ------------------------------------------------------- */

/* NT_SetDisableFlag writes the byte as given; SetDisableFlag writes the set
 * value 0xE5 for a nonzero enable, else 0. The getters give 1 when the key's
 * flag is 0xE5 and 0 otherwise, and 0 after any failure but a null flag. */
VEXLAN_API int NT_SetDisableFlag(unsigned char flag, const unsigned char *password, const char *path);
VEXLAN_API int SetDisableFlag(int enable, const char *pw_high, const char *pw_low, const char *path);
VEXLAN_API int NT_GetDisableFlag(uint32_t *flag, const char *path);
VEXLAN_API int GetDisableFlag(uint32_t *flag, const char *path);

/* ---- program download and enciphered images ----------------------------- */

/* A download is NT_StartDownLoad, then the image in pieces. A nonzero flag
 * says the image is enciphered (as EncBinFile writes it): it then goes in
 * pieces of 248 bytes, whole 8-byte blocks, else in pieces of 252. The first
 * nonzero result ends a download; what the key received stays there. */
VEXLAN_API int NT_StartDownLoad(int flag, const char *path);
/* One piece of n bytes, n at most 254 (a longer one is refused, ErrArgument). */
VEXLAN_API int NT_DownLoadData(const unsigned char *src, unsigned char n, const char *path);
VEXLAN_API int DownLoadData(int flag, const unsigned char *data, uint32_t len, const char *path);
/* The file's whole content, as DownLoadData. ErrFileOpen when it cannot be
 * read, is not a regular file or is longer than 0xFFFFFFFF bytes. File paths
 * are read as UTF-8, an ill-formed sequence naming U+FFFD. */
VEXLAN_API int DownLoadBinFile(int flag, const char *file, const char *path);
/* The 16-byte download key of a text: its first 16 characters as raw bytes
 * over sixteen 0xFF bytes; a null text gives the fill alone. */
VEXLAN_API void CopyKeyToBuf(unsigned char *dst, const char *text);
/* Writes a copy of in_file whose whole 8-byte blocks are TEA-enciphered
 * under the download key of key_text; a shorter tail stays plain. The input
 * is read whole first, so in_file and out_file may be the same. */
VEXLAN_API int EncBinFile(const char *in_file, const char *out_file, const char *key_text);
/* Replaces the key's download key (texts of at most 16 characters); on
 * success out_hex (17 bytes) receives the 8 bytes the key answers as hex. */
VEXLAN_API int NT_SetDownLodKey(const char *old_key, const char *new_key, char *out_hex, const char *path);
VEXLAN_API int SetDownLodKey(const char *old_key, const char *new_key, char *out_hex, const char *path);

/* ---- program execution, variables and parameters ------------------------ */

/* Results are the key's status words (0 when done). */

/* Runs the function named by len bytes (0 to 255); RunFuntion sends a text
 * of at most 24 characters with its NUL. */
VEXLAN_API int NT_RunFun(const unsigned char *name, int len, const char *path);
VEXLAN_API int RunFuntion(const char *name, const char *path);
VEXLAN_API int ContinuRun(const char *path);
/* Variables: a 16-bit address space that wraps at 0x10000. One request
 * writes at most 249 bytes and reads at most 253; SetVar and GetVar split a
 * range into pieces of 249. NT_GetVar writes dst whatever the result: zeros
 * after a failed transfer, the key's bytes after a refusal. */
VEXLAN_API int NT_SetVar(const unsigned char *src, int address, unsigned char n, const char *path);
VEXLAN_API int SetVar(const unsigned char *src, int address, uint32_t count, const char *path);
VEXLAN_API int NT_GetVar(unsigned char *dst, int address, unsigned char n, const char *path);
VEXLAN_API int GetVar(unsigned char *dst, int address, uint32_t count, const char *path);
/* One piece of the API parameters: *len is the key's length byte and dst
 * (255 bytes) receives that many bytes; nothing is written on a failure. */
VEXLAN_API int NT_GetApiParam(unsigned char *dst, unsigned char *len, const char *path);
VEXLAN_API int GetApiParam(unsigned char *dst, unsigned char *len, const char *path);
/* n parameter bytes in one request, n at most 254. */
VEXLAN_API int NT_SetApiParam(const unsigned char *src, unsigned char n, const char *path);
VEXLAN_API int SetApiParam(const unsigned char *src, unsigned char n, const char *path);

/* ---- key open and close, guarded storage -------------------------------- */

/* Opens the key with the 8 bytes that a key password of at most 16 hex
 * digits spells, in text order (an odd last digit is ignored, bytes the text
 * does not reach are 0); a longer text gives ErrKeyTooLong and nothing is
 * sent. OpenKey is the same call. The key keeps the open state itself. */
VEXLAN_API int NT_OpenKey(const char *password_hex, const char *path);
VEXLAN_API int OpenKey(const char *password_hex, const char *path);
VEXLAN_API int CloseKey(const char *path);

/* The key's second guarded storage, one request per call: a write carries at
 * most 242 bytes (more is refused with ErrArgument before anything is sent),
 * a read at most 255. The storage's size and which password each command
 * needs are the key's; its refusals come back as its status word, with dst
 * untouched. A null password text counts as the value 0. */
VEXLAN_API int WriteEprom(const unsigned char *src, int address, unsigned char n, const char *pw_high,
                          const char *pw_low, const char *path);
VEXLAN_API int ReadEprom(unsigned char *dst, int address, unsigned char n, const char *pw_high,
                         const char *pw_low, const char *path);
/* Replaces the storage's read password (selector 0) or write password (any
 * other selector) with (high2, low2), proving it with (high1, low1). */
VEXLAN_API int NT_SetPwd_28K(int selector, const char *high1, const char *low1, const char *high2,
                             const char *low2, const char *path);
VEXLAN_API int NewSetReadPassword(const char *high1, const char *low1, const char *high2, const char *low2,
                                  const char *path);
VEXLAN_API int NewSetWritePassword(const char *high1, const char *low1, const char *high2, const char *low2,
                                   const char *path);

/* ---- dynamic data ------------------------------------------------------- */

/* The key keeps items named by a 32-bit address; a 16-bit index picks one
 * element of it, or the whole item as DyWholeItem. Values hold at most 65535
 * bytes and move in pieces of 128, one exchange each; a failing piece ends
 * the call and the pieces before it stand. Nothing ties the pieces of one
 * value together: another caller may reach the key between them.
 *
 * Every buffer the library hands out (GetDyArr, GetDyString, GetDyArrString)
 * is the caller's and is released with free(). It holds one zero byte more
 * than the data, so a stored text always ends in a NUL, and an empty item
 * still gives a buffer, never a null pointer. A buffer the library cannot
 * allocate fails the call with ErrArgument. */
enum { DyWholeItem = 0xFFFF };

VEXLAN_API int GetDyDataSize(int address, uint16_t index, uint16_t *size, const char *path);
/* One request for length bytes from offset; bytes past the 255th, which no
 * answer holds, come back as 0. With a null dst the exchange is made and
 * nothing is copied. */
VEXLAN_API int SubGetDyDataValueByMemAddr(int address, uint16_t index, uint16_t offset, unsigned char *dst,
                                          uint16_t length, const char *path);
VEXLAN_API int GetDyValue(int address, uint16_t index, unsigned char *dst, uint16_t length, const char *path);
/* The whole item into a new buffer (size from GetDyDataSize with
 * DyWholeItem); *out is written only on success. GetDyString is the same. */
VEXLAN_API int GetDyArr(int address, unsigned char **out, const char *path);
VEXLAN_API int GetDyString(int address, unsigned char **out, const char *path);
/* Element i's text into out[i], one new buffer each. The element count is
 * the whole item's size / 2, as the key reports it: out must have room for
 * that many pointers. A failure at element k leaves out[0..k-1] handed over
 * (free them) and out[k..] untouched. */
VEXLAN_API int GetDyArrString(int address, char **out, const char *path);
/* One request of at most 247 bytes, all that one report holds (more is
 * refused with ErrArgument). The key appends them to the value: a request
 * carries no offset. */
VEXLAN_API int SubSetDyDataValueByMemAddr(int address, uint16_t index, const unsigned char *src, uint16_t length,
                                          const char *path);
VEXLAN_API int SetDyValue(int address, uint16_t index, const unsigned char *src, uint16_t length,
                          const char *path);
/* The key is sent the address's low 16 bits only. */
VEXLAN_API int ClearDyData(int address, const char *path);
/* The text with its NUL as the whole item; a text of 65535 characters or
 * more does not fit and is refused with ErrArgument. */
VEXLAN_API int SetDyString(int address, const char *text, const char *path);
/* count * element_size bytes as the whole item, held at 65535 when the
 * product is larger. */
VEXLAN_API int SetDyArr(int address, const unsigned char *data, uint16_t count, uint16_t element_size,
                        const char *path);
/* A table of count * 2 zero bytes as the whole item, then text i with its
 * NUL at index i. More than 32767 texts, or a text of 65535 characters or
 * more, is refused with ErrArgument before anything is sent; a null text
 * fails at its element, after the ones before it are written. */
VEXLAN_API int SetDyArrString(int address, const char *const *texts, uint16_t count, const char *path);

/* ---- device SM2 -------------------------------------------------------- */

/* The key holds one SM2 key pair with an 80-byte user id, and a 16-byte PIN
 * that guards its private key. Numbers are 32 bytes, most significant first;
 * a signature is r then s (64 bytes); n plain bytes give n + 97 cipher bytes.
 * Each call is one exchange; a null pointer (user_id of NT_Set_SM2_KeyPair
 * excepted) gives ErrArgument before anything is sent, and outputs are
 * written only on success unless said otherwise. Key answers: ErrSM2Status
 * for a status that is not done, ErrPinRefused for a wrong PIN,
 * ErrSM2Failed when the key could not encipher or decipher, ErrGenKeyPair
 * when it could not generate. */

/* Stores priv, x, y (32 bytes each) and the 80-byte user_id (null: 80 zero
 * bytes). */
VEXLAN_API int NT_Set_SM2_KeyPair(const unsigned char *priv, const unsigned char *x, const unsigned char *y,
                                  const unsigned char *user_id, const char *path);
/* x, y: 32 bytes each; user_id: 80 bytes. */
VEXLAN_API int NT_Get_SM2_PubKey(unsigned char *x, unsigned char *y, unsigned char *user_id, const char *path);
/* The key makes a new pair: priv gets 32 bytes, point 65 (a format byte,
 * then X and Y). */
VEXLAN_API int NT_GenKeyPair(unsigned char *priv, unsigned char *point, const char *path);
/* Both PINs are 16 bytes. A wrong old_pin gives ErrPinRefused. */
VEXLAN_API int NT_Set_Pin(const unsigned char *old_pin, const unsigned char *new_pin, const char *path);
/* Enciphers n bytes (at most 158, the most one answer carries; more give
 * ErrArgument) with the key's public key; out gets n + 97 bytes. */
VEXLAN_API int NT_SM2_Enc(const unsigned char *in, unsigned char *out, unsigned char n, const char *path);
/* Deciphers an n-byte block (97 to 238 bytes, else ErrArgument) under the
 * 16-byte pin; out gets n - 97 bytes. The PIN status is judged before the
 * ok byte and the status, so a wrong PIN gives ErrPinRefused whatever else
 * the key says. */
VEXLAN_API int NT_SM2_Dec(const unsigned char *in, unsigned char *out, unsigned char n, const unsigned char *pin,
                          const char *path);
/* Signs a 32-byte digest under the 16-byte pin; signature gets 64 bytes.
 * NT_Sign sends the signing command, NT_Sign_2 the second one; what sets
 * them apart is the key's. */
VEXLAN_API int NT_Sign(const unsigned char *digest, unsigned char *signature, const unsigned char *pin,
                       const char *path);
VEXLAN_API int NT_Sign_2(const unsigned char *digest, unsigned char *signature, const unsigned char *pin,
                         const char *path);
/* Has the key verify signature (64 bytes) of the 32-byte digest with its
 * public key. *verdict gets the key's verdict byte as soon as the exchange
 * succeeded, so also along with ErrSM2Status; it is kept only when the
 * exchange itself fails. */
VEXLAN_API int NT_Verfiy(const unsigned char *digest, const unsigned char *signature, uint32_t *verdict,
                         const char *path);

/* ---- device SM2 text and piece forms ---------------------------------- */

/* Key texts are 64 upper-case hex digits and a NUL (65 bytes). Read back,
 * digit pairs fill the value from its first byte, so a shorter text leaves
 * the trailing bytes 0; at most the first 64 digits are read (a text that
 * fills 64 bytes needs no NUL), and a null text is 32 zero bytes. Data of any length goes in pieces of 128 plain bytes,
 * each enciphered into a 225-byte slot (the last slot holds k + 97 bytes for
 * a last piece of k): c plain bytes need ceil(c / 128) * 97 + c cipher
 * bytes. Each piece is an exchange of its own, and the first failing piece
 * ends the call with its result; pieces done before it stay in the output. */

/* priv_hex, x_hex, y_hex: 65 bytes each, written whatever the result (64 '0'
 * digits after a failure); a null one gives ErrArgument and nothing is sent
 * or written. */
VEXLAN_API int QV_GenKeyPair(char *priv_hex, char *x_hex, char *y_hex, const char *path);
/* The three key texts and the 80-byte user_id (null: 80 zero bytes). */
VEXLAN_API int Set_SM2_KeyPair(const char *priv_hex, const char *x_hex, const char *y_hex,
                               const unsigned char *user_id, const char *path);
/* x_hex, y_hex: 65 bytes each, written whatever the result (a null user_id
 * gives ErrArgument and two texts of '0' digits); user_id: 80 bytes. A null
 * text gives ErrArgument and nothing is sent or written. */
VEXLAN_API int Get_SM2_PubKey(char *x_hex, char *y_hex, unsigned char *user_id, const char *path);
/* len bytes; out holds ceil(len / 128) * 97 + len bytes. len <= 0 sends
 * nothing and gives 0. */
VEXLAN_API int SM2_EncBuf(const unsigned char *in, unsigned char *out, int len, const char *path);
/* len cipher bytes in slots of 225 under the 16-byte pin; out holds 128
 * bytes for every full slot and k - 97 for a last slot of k bytes. A last
 * slot shorter than 97 bytes is no block: ErrArgument. */
VEXLAN_API int SM2_DecBuf(const unsigned char *in, unsigned char *out, int len, const unsigned char *pin,
                          const char *path);
/* The text with its NUL (c = strlen(text) + 1 bytes) enciphered in pieces,
 * as one hex text: out_hex holds 2 * (ceil(c / 128) * 97 + c) + 1 bytes and
 * is written only when every piece succeeded. A null text or out_hex gives
 * ErrArgument. */
VEXLAN_API int SM2_EncString(const char *text, char *out_hex, const char *path);
/* The hex text's strlen(hex) / 2 bytes deciphered as SM2_DecBuf does (an odd
 * last digit is ignored); the NUL that SM2_EncString enciphered comes back
 * as the last byte, and no other is added. A null or empty hex gives 0 and
 * writes nothing. */
VEXLAN_API int SM2_DecString(const char *hex, char *out, const unsigned char *pin, const char *path);
/* NT_Set_Pin. */
VEXLAN_API int QvSetPin(const unsigned char *old_pin, const unsigned char *new_pin, const char *path);

#ifdef __cplusplus
}
#endif

#endif
