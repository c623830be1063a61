#include "sm2_random.h"

#include <cstdint>
#include <ctime>

#include <openssl/rand.h>

namespace sub_sm2 {

void SeedWithTime() {
    std::int64_t seconds = std::time(nullptr);
    RAND_seed(&seconds, sizeof seconds);
}

int RandomByte() {
    // The generator's own result is not tested; a failed draw gives 0.
    unsigned char byte = 0;
    RAND_bytes(&byte, 1);
    return byte;
}

}  // namespace sub_sm2
