/* A C program's view of the interface: SM2DecString has C++ linkage only,
 * and the header lets C callers reach it under its decorated name. */
#include "jplenox_sm2.h"

int DecipherTextFromC(char *hex, char *out, char *priv_hex) { return SM2DecString(hex, out, priv_hex); }
