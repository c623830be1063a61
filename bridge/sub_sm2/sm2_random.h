// The crypto library's process-wide random generator, as the module feeds
// and draws it.
#pragma once

namespace sub_sm2 {

// Adds the current time (8 bytes of seconds since 1970) to the generator.
void SeedWithTime();
int RandomByte();

}  // namespace sub_sm2
