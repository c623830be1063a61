package com.vantoria;

import static com.vantoria.ResultCodes.*;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.HexFormat;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The key's block cipher through EncBufIn and EncBufOut and through texts,
 * and the host's TEA that deciphers them, inside k5sim with one key (id 0).
 * The emulated key enciphers with a TEA of its own, so a text the key
 * enciphered and the host deciphered checks the one against the other.
 */
class CipherTest {
    private static final int KEY = 0;
    private static final String KEY_HEX = "00112233445566778899AABBCCDDEEFF";
    private static final String NEW_KEY_HEX = "F0E1D2C3B4A5968778695A4B3C2D1E0F";
    private final SimControl sim = new SimControl();

    @AfterEach
    void noSlotWaits() {
        sim.setRegion(KEY, "cal_key_pending", 0, (byte) 0, (byte) 0);
    }

    private static String upperHex(byte[] bytes) {
        return HexFormat.of().withUpperCase().formatHex(bytes);
    }

    private static String encBufOut() {
        byte[] block = new byte[8];
        for (int pos = 0; pos < 8; ++pos) block[pos] = (byte) jplenox.GetEncBuf(pos);
        return upperHex(block);
    }

    private static void setEncBuf(String text) {
        for (int pos = 0; pos < 8; ++pos) jplenox.SetEncBuf(pos, text.charAt(pos));
    }

    @Test
    void keysGoToTheirOwnSlots() {
        assertEquals(0, jplenox.SetCal_2(KEY_HEX, ""));
        assertEquals(KEY_HEX, upperHex(sim.region(KEY, "cal_key")));
        assertEquals(0, jplenox.SetCal_New(NEW_KEY_HEX, ""));
        assertEquals(NEW_KEY_HEX, upperHex(sim.region(KEY, "cal_key_new")));
        assertEquals(0, jplenox.SetCal_2("ABC", ""), "a lone last digit is a byte of its own");
        assertEquals("AB0C" + "0".repeat(28), upperHex(sim.region(KEY, "cal_key")));
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource({"Cal, " + KEY_HEX, "Cal_New, " + NEW_KEY_HEX})
    void aBlockEncipheredByTheKeyIsDecipheredByTheHost(String method, String key) {
        assertEquals(0, jplenox.SetCal_2(KEY_HEX, ""));
        assertEquals(0, jplenox.SetCal_New(NEW_KEY_HEX, ""));
        setEncBuf("K5 block");
        assertEquals(0, method.equals("Cal") ? jplenox.Cal("") : jplenox.Cal_New(""));
        assertEquals(0L, jplenox.get_LastError());
        String enciphered = encBufOut();
        jplenox.SetBuf(-1, 0);
        assertEquals("K5 block", jplenox.DecString(enciphered, key));
        assertEquals(ERR_BUFFER_SET, jplenox.get_LastError(), "DecString leaves the last result");
    }

    @Test
    void aRefusedBlockLeavesWhatTheKeyAnsweredInEncBufOut() {
        sim.setRegion(KEY, "cal_key_pending", 0, (byte) 1); // the key answers the block as sent, unmarked
        setEncBuf("unmarked");
        assertEquals((int) ERR_ARGUMENT, jplenox.Cal(""));
        assertEquals(upperHex("unmarked".getBytes()), encBufOut());
        assertEquals((int) ERR_OPEN, jplenox.Cal(SimControl.NO_KEY));
        assertEquals(upperHex("unmarked".getBytes()), encBufOut(), "a failed exchange leaves EncBufOut");
    }

    /** The text and its NUL, at least one block; whole blocks enciphered, the tail plain. */
    @ParameterizedTest(name = "EncString(\"{0}\")")
    @CsvSource({"'', 16", "seven!!, 16", "eight!!!, 18", "a text of \u20ac and more, 46"})
    void textsEncipheredByTheKeyAreDecipheredByTheHost(String text, int digits) {
        assertEquals(0, jplenox.SetCal_2(KEY_HEX, ""));
        String hex = jplenox.EncString(text, "");
        assertEquals(0L, jplenox.get_LastError());
        assertEquals(digits, hex.length());
        assertEquals(text, jplenox.DecString(hex, KEY_HEX));

        assertEquals(0, jplenox.SetCal_New(NEW_KEY_HEX, ""));
        assertEquals(text, jplenox.DecString(jplenox.EncString_New(text, ""), NEW_KEY_HEX));
    }

    @Test
    void failuresGiveTheEmptyString() {
        assertEquals("", jplenox.EncString("text", SimControl.NO_KEY));
        assertEquals(ERR_OPEN, jplenox.get_LastError());
        assertEquals("", jplenox.EncString(null, ""));
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
        jplenox.SetBuf(-1, 0);
        assertEquals("", jplenox.DecString(null, KEY_HEX));
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
    }

    @Test
    void hexTooShortForABlockIsOnlyConverted() {
        assertEquals("ABCDEFG\u0004", jplenox.DecString("414243444546474", KEY_HEX));
    }

    @Test
    void aMissingStringIsRefusedUnsent() {
        int reports = sim.reports(KEY);
        for (int code : new int[] {jplenox.SetCal_2(null, ""), jplenox.SetCal_New(KEY_HEX, null), jplenox.Cal(null),
                 jplenox.Cal_New(null)}) {
            assertEquals(ERR_ARGUMENT, code);
        }
        assertEquals(reports, sim.reports(KEY));
    }
}
