package com.vantoria;

/** Bytes for the tests to send and find again. */
final class TestBytes {
    /** length bytes that differ from their neighbours: i * step + seed. */
    static byte[] pattern(int length, int step, int seed) {
        byte[] bytes = new byte[length];
        for (int i = 0; i < length; ++i) bytes[i] = (byte) (i * step + seed);
        return bytes;
    }

    private TestBytes() {}
}
