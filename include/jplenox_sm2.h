/* The software SM2 interface of libJplenox_64.so: key pairs, signatures and
 * encryption on the SM2 recommended 256-bit curve, with SM3 inside.
 *
 * Call IniSM2 first, until it returns 0; then the other functions, from one
 * thread at a time (they share the curve and their working state); and
 * ReleaseSM2 last. IniRnd and GetRnd need no IniSM2. Every function that
 * returns a code gives 0 or a negative code from k5_result_codes.h; called
 * without a curve they answer ErrSM2Group.
 *
 * Keys, points and signatures cross as hex texts: upper case when written
 * (64 digits for a number, 128 for a signature, r first), either case when
 * read, where the run of hex digits at a text's start is the number and
 * what follows it is ignored. User ids and messages are taken byte for byte
 * without their NUL; a null one counts as the empty text. */
#ifndef JPLENOX_SM2_H
#define JPLENOX_SM2_H

#include "k5_result_codes.h"

#if defined(__GNUC__)
#define JPLENOX_API __attribute__((visibility("default")))
#else
#define JPLENOX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the curve with its precomputed multiples of G, in place of any
 * built before. */
JPLENOX_API int IniSM2(void);
/* Frees the curve. */
JPLENOX_API void ReleaseSM2(void);

/* A new key pair as three texts of 64 digits and a NUL (65 bytes each). */
JPLENOX_API int SM2GenKeyBySoft(char *priv_hex, char *x_hex, char *y_hex);

/* Signs SM3(Z || SM3(message)), Z the digest of user_id and the public key
 * of priv_hex, into signature_hex (129 bytes). `unused` is not read. */
JPLENOX_API int SM2Sign(const char *user_id, const char *message, const void *unused, char *signature_hex,
                        const char *priv_hex);
/* 0 when signature_hex (r in its first 64 characters, s in the next 64)
 * signs message for user_id under the public key (x_hex, y_hex);
 * ErrSM2Verify when it does not. */
JPLENOX_API int SM2Verfiy(const char *user_id, const char *message, const char *x_hex, const char *y_hex,
                          const char *signature_hex);

/* Adds the current time to the random generator. */
JPLENOX_API void IniRnd(void);
/* One random byte, 0 to 255. */
JPLENOX_API int GetRnd(void);

/* Enciphers len bytes for the public key (x_hex, y_hex) into out, which
 * receives C1 || C2 || C3: len + 97 bytes. */
JPLENOX_API int SM2Enc(const unsigned char *plain, int len, unsigned char *out, const char *x_hex,
                       const char *y_hex);
/* Deciphers a block of size bytes (97 or more) into out (size - 97 bytes).
 * ErrSM2Digest when its C3 does not match; out then still holds the
 * deciphered bytes. */
JPLENOX_API int SM2Dec(const unsigned char *cipher, int size, unsigned char *out, const char *priv_hex);

/* Enciphers text with its NUL (c bytes) in pieces of 128 bytes into one
 * buffer of ceil(c / 128) * 97 + c bytes, written to out_hex as hex with a
 * NUL: out_hex needs twice that size plus one. */
JPLENOX_API int SM2EncString(const char *text, char *out_hex, const char *x_hex, const char *y_hex);

#ifdef __cplusplus
}

/* Deciphers the hex of SM2EncString into out (128 bytes for each full slot
 * of 225 bytes, the text and its NUL in all). Exported with C++ linkage
 * only, under its decorated name. */
JPLENOX_API int SM2DecString(char *hex, char *out, char *priv_hex);
#else
/* C callers reach it under its decorated name. */
JPLENOX_API int SM2DecString(char *hex, char *out, char *priv_hex) __asm__("_Z12SM2DecStringPcS_S_");
#endif

#endif
