package com.vantoria;

/**
 * Makes the native library's allocations fail on the calling thread. The
 * test library named by the property k5.failingAllocations must be preloaded
 * into this JVM (LD_PRELOAD), so that its operator new is the one
 * libJplenox_64 calls; without that nothing fails.
 */
final class FailingAllocations {
    static {
        System.load(System.getProperty("k5.failingAllocations"));
    }

    /** From now on the calling thread's allocations fail once allowed more have succeeded. */
    static native void failAfter(int allowed);

    /** They all succeed again. */
    static native void stop();

    private FailingAllocations() {}
}
