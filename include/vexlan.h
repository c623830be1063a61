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

#ifdef __cplusplus
}
#endif

#endif
