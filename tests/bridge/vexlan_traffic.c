/* Usage: vexlan_traffic ROUNDS
 * A native program on the first key through vexlan, for the Java tests that
 * share a key with it: each round finds the key and reads its version and
 * chip ID. Exits 1 at the first failure. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "vexlan.h"

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? atoi(argv[1]) : 100;
    for (int round = 0; round < rounds; ++round) {
        char path[260];
        char chip_id[33];
        uint32_t version = 0;
        int result = FindPort(0, path);
        if (result == ErrNone) result = NT_GetVersion(&version, path);
        if (result == ErrNone) result = GetChipID(chip_id, path);
        if (result != ErrNone) {
            fprintf(stderr, "vexlan_traffic: round %d failed with %d\n", round, result);
            return 1;
        }
    }
    return 0;
}
