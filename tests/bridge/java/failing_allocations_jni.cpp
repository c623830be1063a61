// The Java tests' switch for tests/support/failing_allocations. The library
// made of both is preloaded into the JVM, so its operator new is the one
// libJplenox_64 calls, and the test class loads it again for these methods.
// The JVM's own code never calls the global operator new (libjvm.so does not
// even import it), so only the library's allocations on the calling thread
// are made to fail.
#include <optional>

#include "com_vantoria_FailingAllocations.h"
#include "failing_allocations.h"

namespace {

thread_local std::optional<k5test::FailingAllocations> failing;

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_vantoria_FailingAllocations_failAfter(JNIEnv*, jclass, jint allowed) {
    failing.emplace(allowed);
}

JNIEXPORT void JNICALL Java_com_vantoria_FailingAllocations_stop(JNIEnv*, jclass) { failing.reset(); }

}  // extern "C"
