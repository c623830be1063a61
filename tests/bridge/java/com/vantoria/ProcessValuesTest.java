package com.vantoria;

import static com.vantoria.ResultCodes.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The process-wide values of the shipped library through the class: the last
 * result, the transfer buffer, the two cipher blocks and the key texts. The
 * values outlive each test, so the first one sees the library as loaded.
 */
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class ProcessValuesTest {

    private static int[] buf() {
        int[] bytes = new int[512];
        for (int pos = 0; pos < bytes.length; ++pos) bytes[pos] = jplenox.GetBuf(pos);
        return bytes;
    }

    private static int[] encBlock() {
        int[] bytes = new int[8];
        for (int pos = 0; pos < bytes.length; ++pos) bytes[pos] = jplenox.GetEncBuf(pos);
        return bytes;
    }

    @Test
    @Order(1)
    void everyValueIsZeroWhenLoaded() {
        assertEquals(0L, jplenox.get_LastError());
        assertEquals(0, java.util.Arrays.stream(buf()).sum());
        assertEquals(0, java.util.Arrays.stream(encBlock()).sum());
        assertEquals("", jplenox.get_GenPriKey());
        assertEquals("", jplenox.get_GenPubKeyX());
        assertEquals("", jplenox.get_GenPubKeyY());
        assertEquals(0L, jplenox.get_LastError());
    }

    @ParameterizedTest(name = "SetBuf({0}, {1}) keeps {2}")
    @CsvSource({"0, 0, 0", "511, 0x1FF, 255", "300, -1, 255", "300, 0x100, 0", "1, 0x7FFFFF80, 128"})
    void bufKeepsTheLowByteOfAValue(int pos, String value, int kept) {
        jplenox.SetBuf(511, 0); // a store that fails nothing
        long before = jplenox.get_LastError();
        assertEquals(0, jplenox.SetBuf(pos, Integer.decode(value)));
        assertEquals(kept, jplenox.GetBuf(pos));
        assertEquals(before, jplenox.get_LastError(), "a successful access keeps the last result");
    }

    @Test
    void setEncBufFillsTheBlockToEncipherNotTheEncipheredOne() {
        assertEquals(0, jplenox.SetEncBuf(7, 0x55));
        assertEquals(0, jplenox.SetEncBuf(0, 0x66));
        assertEquals(0, jplenox.GetEncBuf(7), "no block was enciphered yet");
        assertEquals(0, jplenox.GetEncBuf(0));
    }

    @ParameterizedTest(name = "{0}({1}) gives {2}")
    @CsvSource({
        "SetBuf, 512, -199", "SetBuf, -1, -199", "SetBuf, -2147483648, -199", "SetBuf, 2147483647, -199",
        "GetBuf, 512, -198", "GetBuf, -1, -198",
        "SetEncBuf, 8, -199", "SetEncBuf, -1, -199",
        "GetEncBuf, 8, -198", "GetEncBuf, -8, -198",
    })
    void aPositionOutsideItsBufferIsRefusedAndChangesNothing(String method, int pos, int code) {
        int[] bufBefore = buf();
        int[] blockBefore = encBlock();
        int result;
        switch (method) {
            case "SetBuf": result = jplenox.SetBuf(pos, 0x77); break;
            case "GetBuf": result = jplenox.GetBuf(pos); break;
            case "SetEncBuf": result = jplenox.SetEncBuf(pos, 0x77); break;
            default: result = jplenox.GetEncBuf(pos); break;
        }
        assertEquals(code, result);
        assertEquals((long) code, jplenox.get_LastError(), "the code, sign-extended");
        assertEquals(java.util.Arrays.toString(bufBefore), java.util.Arrays.toString(buf()));
        assertEquals(java.util.Arrays.toString(blockBefore), java.util.Arrays.toString(encBlock()));
    }

    @Test
    void aRefusalStaysTheLastResultThroughMethodsThatSucceed() {
        assertEquals(ERR_BUFFER_SET, jplenox.SetBuf(512, 1));
        assertEquals(0, jplenox.SetBuf(3, 1));
        assertEquals(1, jplenox.GetBuf(3));
        assertEquals(0, jplenox.SetEncBuf(3, 1));
        jplenox.GetEncBuf(3);
        assertEquals(0, jplenox.CloseUsbHandle());
        assertEquals("", jplenox.get_GenPubKeyX());
        assertEquals(ERR_BUFFER_SET, jplenox.get_LastError());
        assertEquals(ERR_BUFFER_SET, jplenox.get_LastError());
    }

    /** Each thread owns 64 positions of the buffer; every thread's bytes stay its own. */
    @Test
    void threadsShareTheValuesWithoutLosingTheirOwnStores() throws InterruptedException {
        final int threads = 8;
        AtomicReference<String> failure = new AtomicReference<>();
        List<Thread> running = new ArrayList<>();
        for (int t = 0; t < threads; ++t) {
            final int first = 64 * t;
            Thread thread = new Thread(() -> {
                for (int round = 0; round < 20000 && failure.get() == null; ++round) {
                    int pos = first + round % 64;
                    int value = (round * 7 + first) & 0xFF;
                    if (jplenox.SetBuf(pos, value) != 0 || jplenox.GetBuf(pos) != value) {
                        failure.compareAndSet(null, "position " + pos + " lost " + value);
                    }
                    int refused = (round & 1) == 0 ? jplenox.SetBuf(-1, 0) : jplenox.GetBuf(512);
                    long last = jplenox.get_LastError();
                    if (refused >= 0 || !Set.of(ERR_BUFFER_GET, ERR_BUFFER_SET).contains(last)) {
                        failure.compareAndSet(null, "last result " + last + " after a refusal " + refused);
                    }
                }
            });
            running.add(thread);
            thread.start();
        }
        for (Thread thread : running) thread.join();
        assertEquals(null, failure.get());
        assertTrue(jplenox.get_LastError() == ERR_BUFFER_GET || jplenox.get_LastError() == ERR_BUFFER_SET);
    }
}
