/* An application of the kit, built only from an installed tree: it finds the
 * emulated key through vexlan and signs and verifies through the SM2 module. */
#include <stdio.h>

#include <jplenox_sm2.h>
#include <vexlan.h>

int main(void) {
    char path[260];
    int result = FindPort(0, path);
    if (result != ErrNone) {
        fprintf(stderr, "FindPort: %d\n", result);
        return 1;
    }
    char priv[65], x[65], y[65], signature[129];
    if (IniSM2() != 0 || SM2GenKeyBySoft(priv, x, y) != 0 ||
        SM2Sign("1234567812345678", "installed", NULL, signature, priv) != 0 ||
        SM2Verfiy("1234567812345678", "installed", x, y, signature) != 0) {
        fprintf(stderr, "SM2 sign and verify failed\n");
        return 1;
    }
    ReleaseSM2();
    printf("key at %s, signature verified\n", path);
    return 0;
}
