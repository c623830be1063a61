package com.vantoria;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;

/**
 * Two Java threads and a native vexlan program on one key at once, inside
 * k5sim with one key (id 0): every operation holds the session lock over
 * its whole exchange sequence, so none breaks into another's.
 */
class ConcurrencyTest {
    private static final int KEY = 0;
    private static final int ROUNDS = 300;
    private final SimControl sim = new SimControl();

    @Test
    void javaThreadsAndAVexlanProgramShareTheKeyWithoutCollisions() throws Exception {
        String chipId = jplenox.GetChipID("");
        Process vexlan = new ProcessBuilder(System.getProperty("k5.vexlanTraffic"), Integer.toString(ROUNDS))
                .inheritIO().start();
        AtomicReference<String> failure = new AtomicReference<>();
        Thread register = new Thread(() -> {
            for (int round = 0; round < ROUNDS && failure.get() == null; ++round) {
                int value = round * 0x01010101;
                int readBack = jplenox.sWriteEx(value, ""); // the write and its read back under one lock
                if (readBack != value) failure.compareAndSet(null, "read back " + readBack + " for " + value);
            }
        });
        Thread identity = new Thread(() -> {
            for (int round = 0; round < ROUNDS && failure.get() == null; ++round) {
                String read = jplenox.GetChipID("");
                if (!chipId.equals(read)) failure.compareAndSet(null, "chip ID " + read);
            }
        });
        for (Thread thread : List.of(register, identity)) thread.start();
        for (Thread thread : List.of(register, identity)) thread.join();
        assertEquals(0, vexlan.waitFor(), "the vexlan program's exit status");
        assertNull(failure.get());
        assertEquals(0L, sim.collisions(KEY));
    }
}
