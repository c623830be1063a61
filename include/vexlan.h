/* vexlan: the K5 key access library.
 *
 * Every device function takes the key's device path (as FindPort writes it)
 * as its last argument, except Hanldetransfe, which takes it first, and
 * returns a result code from k5_result_codes.h. Each call is complete in
 * itself: no key handle or device list survives it. */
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
/* Builds the request from a command code and a payload; copies the answer
 * data that follows the status word into dst. */
VEXLAN_API int GetBufCarryData(unsigned char cmd, const unsigned char *src, int srclen,
                               unsigned char *dst, int dstlen, const char *path);
VEXLAN_API int GetBufNoCarry(unsigned char cmd, unsigned char *dst, int dstlen, const char *path);
/* The longest data piece one report carries (252). */
VEXLAN_API int GetTrashBufLen(const char *path, uint32_t *len);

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

#ifdef __cplusplus
}
#endif

#endif
