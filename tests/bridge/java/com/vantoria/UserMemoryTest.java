package com.vantoria;

import static com.vantoria.ResultCodes.*;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.HexFormat;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * User memory through Buf, single bytes and texts, its passwords and the
 * calculation area, inside k5sim with one key (id 0) and its factory
 * passwords: read 11111111 22222222, write 33333333 44444444.
 */
class UserMemoryTest {
    private static final int KEY = 0;
    private static final String R_HIGH = "11111111", R_LOW = "22222222";
    private static final String W_HIGH = "33333333", W_LOW = "44444444";
    private final SimControl sim = new SimControl();

    @AfterEach
    void factoryMemory() {
        byte[] memory = new byte[512];
        System.arraycopy(HexFormat.of().parseHex("1111111122222222" + "3333333344444444"), 0, memory, 496, 16);
        sim.setRegion(KEY, "user_memory", 0, memory);
    }

    private byte[] memory() {
        return sim.region(KEY, "user_memory");
    }

    private static int[] buf(int from, int to) {
        int[] bytes = new int[to - from];
        for (int i = from; i < to; ++i) bytes[i - from] = jplenox.GetBuf(i);
        return bytes;
    }

    private static int[] unsigned(byte[] bytes, int from, int to) {
        int[] values = new int[to - from];
        for (int i = from; i < to; ++i) values[i - from] = bytes[i] & 0xFF;
        return values;
    }

    @Test
    void qReadExLeavesTheBytesInBufFromPosition0() {
        sim.setRegion(KEY, "user_memory", 0, TestBytes.pattern(496, 7, 3));
        for (int pos = 0; pos < 512; ++pos) jplenox.SetBuf(pos, 0xEE);
        assertEquals(0, jplenox.QReadEx(0, 496, R_HIGH, R_LOW, ""));
        assertArrayEquals(unsigned(TestBytes.pattern(496, 7, 3), 0, 496), buf(0, 496));
        assertArrayEquals(new int[] {0xEE, 0xEE}, buf(510, 512), "past the bytes read Buf stays");

        assertEquals(0, jplenox.QReadEx(65536 + 100, 10, R_HIGH, R_LOW, "")); // the low 16 bits count
        assertArrayEquals(unsigned(TestBytes.pattern(496, 7, 3), 100, 110), buf(0, 10));
    }

    @Test
    void qWriteExWritesBufFromPosition0() {
        byte[] bytes = TestBytes.pattern(300, 7, 11);
        for (int pos = 0; pos < bytes.length; ++pos) jplenox.SetBuf(pos, bytes[pos]);
        assertEquals(0, jplenox.QWriteEx(100, 300, W_HIGH, W_LOW, ""));
        assertArrayEquals(bytes, Arrays.copyOfRange(memory(), 100, 400));

        assertEquals(0, jplenox.QWriteEx(65536 + 5, 2, W_HIGH, W_LOW, ""));
        assertArrayEquals(Arrays.copyOfRange(bytes, 0, 2), Arrays.copyOfRange(memory(), 5, 7));
    }

    @ParameterizedTest(name = "QReadEx({0}, {1})")
    @CsvSource({"490, 10", "-1, 1", "0, 497"})
    void aRangeOutsideTheUserAreaIsRefused(int addr, int len) {
        assertEquals(ERR_ADDRESS_RANGE, jplenox.QReadEx(addr, len, R_HIGH, R_LOW, ""));
        assertEquals(ERR_ADDRESS_RANGE, jplenox.get_LastError());
        assertEquals(ERR_ADDRESS_RANGE, jplenox.QWriteEx(addr, len, W_HIGH, W_LOW, ""));
    }

    @Test
    void singleBytesAreValuesAndCodes() {
        sim.setRegion(KEY, "user_memory", 300, (byte) 0xC8);
        assertEquals(0xC8, jplenox.QRead(300, R_HIGH, R_LOW, ""));
        assertEquals(0L, jplenox.get_LastError());
        assertEquals(0, jplenox.QRead(300, "0", "0", ""), "a refused read gives no value");
        assertEquals(ERR_READ_REFUSED, jplenox.get_LastError());

        assertEquals(0, jplenox.QWrite(0x1AB, 7, W_HIGH, W_LOW, "")); // the low byte is written
        assertEquals((byte) 0xAB, memory()[7]);
        assertEquals(ERR_WRITE_REFUSED, jplenox.QWrite(1, 7, R_HIGH, R_LOW, ""));
        assertEquals(ERR_WRITE_REFUSED, jplenox.get_LastError());
    }

    @Test
    void textReadsEndAtTheFirstZeroAndQReadStringReadsOneByteFewer() {
        sim.setRegion(KEY, "user_memory", 10, "hello\0world".getBytes(StandardCharsets.US_ASCII));
        assertEquals("hello", jplenox.NewReadString(10, 5, R_HIGH, R_LOW, ""));
        assertEquals("hell", jplenox.QReadString(10, 5, R_HIGH, R_LOW, ""));
        assertEquals("hello", jplenox.NewReadString(10, 11, R_HIGH, R_LOW, ""));
        assertEquals("", jplenox.NewReadString(16, -5, R_HIGH, R_LOW, ""), "a negative length reads nothing");
        assertEquals(0L, jplenox.get_LastError());

        sim.setRegion(KEY, "user_memory", 10, (byte) 'a', (byte) 0xFF, (byte) 0xC3, (byte) 'b');
        assertEquals("a\uFFFD\uFFFDb", jplenox.NewReadString(10, 4, R_HIGH, R_LOW, ""),
                "bytes that are no UTF-8 are replaced");
        assertEquals("", jplenox.NewReadString(490, 10, R_HIGH, R_LOW, ""));
        assertEquals(ERR_STRING_RANGE, jplenox.get_LastError());
    }

    @Test
    void textWritesGiveTheUtf8LengthAndNeverWriteTheNul() {
        sim.setRegion(KEY, "user_memory", 20, TestBytes.pattern(10, 7, 1));
        assertEquals(7, jplenox.NewWriteString("h\u20acllo", 20, W_HIGH, W_LOW, ""));
        assertEquals(0L, jplenox.get_LastError());
        assertArrayEquals("h\u20acllo".getBytes(StandardCharsets.UTF_8), Arrays.copyOfRange(memory(), 20, 27));
        assertEquals(TestBytes.pattern(10, 7, 1)[7], memory()[27], "the NUL is not written");
        assertEquals(2, jplenox.QWriteString("ok", 40, W_HIGH, W_LOW, ""));
        assertEquals(ERR_WRITE_REFUSED, jplenox.NewWriteString("no", 40, R_HIGH, R_LOW, ""));
        assertEquals(ERR_WRITE_REFUSED, jplenox.get_LastError());
    }

    @Test
    void anEmptyTextIsNotSentAndKeepsTheLastResult() {
        jplenox.SetBuf(-1, 0);
        int reports = sim.reports(KEY);
        assertEquals(0, jplenox.NewWriteString("", 20, W_HIGH, W_LOW, ""));
        assertEquals(0, jplenox.QWriteString("", 20, W_HIGH, W_LOW, ""));
        assertEquals(reports, sim.reports(KEY));
        assertEquals(ERR_BUFFER_SET, jplenox.get_LastError());
    }

    @Test
    void passwordsAndTheCalculationAreaTakeTheSecondPairsBytes() {
        assertEquals(0, jplenox.SetCal(W_HIGH, W_LOW, "01020304", "a0b0c0d0", ""));
        assertEquals("01020304A0B0C0D0",
                HexFormat.of().withUpperCase().formatHex(sim.region(KEY, "cal_area"), 2024, 2032));
        assertEquals(0, jplenox.SetReadPassword(W_HIGH, W_LOW, "1", "2", ""));
        assertEquals("0000000100000002", HexFormat.of().withUpperCase().formatHex(memory(), 496, 504));
        assertEquals(0, jplenox.SetWritePassword(W_HIGH, W_LOW, "5", "6", ""));
        assertEquals(ERR_WRITE_REFUSED, jplenox.SetWritePassword(W_HIGH, W_LOW, "7", "8", ""),
                "the old write password is gone");
        assertEquals(0, jplenox.QRead(0, "5", "6", ""));
        assertEquals(0L, jplenox.get_LastError());
    }

    @Test
    void aMissingStringIsRefusedUnsent() {
        int reports = sim.reports(KEY);
        for (int result : new int[] {
                 jplenox.QReadEx(0, 1, null, R_LOW, ""), jplenox.QWriteEx(0, 1, W_HIGH, null, ""),
                 jplenox.QWrite(1, 0, W_HIGH, W_LOW, null), jplenox.NewWriteString(null, 0, W_HIGH, W_LOW, ""),
                 jplenox.SetReadPassword(W_HIGH, W_LOW, null, "2", ""), jplenox.SetCal(W_HIGH, W_LOW, "1", "2", null)}) {
            assertEquals(ERR_ARGUMENT, result);
        }
        assertEquals(0, jplenox.QRead(0, R_HIGH, R_LOW, null));
        assertEquals("", jplenox.NewReadString(0, 4, R_HIGH, null, ""));
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
        assertEquals(reports, sim.reports(KEY));
    }
}
