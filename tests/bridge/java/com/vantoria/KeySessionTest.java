package com.vantoria;

import static com.vantoria.ResultCodes.*;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;

/**
 * Key open and close and the guarded storage, inside k5sim with one key
 * (id 0) and its factory values: key password 0123456789ABCDEF, storage
 * passwords read 55555555 66666666 and write 77777777 88888888.
 */
class KeySessionTest {
    private static final int KEY = 0;
    private static final String KEY_PASSWORD = "0123456789ABCDEF";
    private static final String R_HIGH = "55555555", R_LOW = "66666666";
    private static final String W_HIGH = "77777777", W_LOW = "88888888";
    private static final long ERR_KEY_TOO_LONG = -8025;
    private final SimControl sim = new SimControl();

    @AfterEach
    void factoryStoragePasswords() {
        sim.setRegion(KEY, "eprom_passwords", 0, java.util.HexFormat.of().parseHex("5555555566666666" + "7777777788888888"));
    }

    @Test
    void theKeyOpensWithItsPasswordAndCloses() {
        assertEquals(0, jplenox.OpenKey(KEY_PASSWORD, ""));
        assertEquals(1, sim.region(KEY, "key_open")[0]);
        assertEquals(0, jplenox.CloseKey(""));
        assertEquals(0, sim.region(KEY, "key_open")[0]);

        assertTrue(jplenox.OpenKey("FEDCBA9876543210", "") > 0, "the key's refusal, a positive status");
        assertEquals(0, sim.region(KEY, "key_open")[0]);
        assertEquals((int) ERR_KEY_TOO_LONG, jplenox.OpenKey(KEY_PASSWORD + "0", ""));
        assertEquals((int) ERR_OPEN, jplenox.CloseKey(SimControl.NO_KEY));
    }

    @Test
    void theStorageKeepsWhatIsWritten() {
        byte[] bytes = TestBytes.pattern(500, 3, 7);
        assertEquals(0, jplenox.WriteEprom(bytes, 100, 500, W_HIGH, W_LOW, ""));
        assertArrayEquals(bytes, Arrays.copyOfRange(sim.region(KEY, "eprom"), 100, 600));
        assertArrayEquals(bytes, jplenox.ReadEprom(100, 500, R_HIGH, R_LOW, ""));
        assertEquals(0L, jplenox.get_LastError());

        assertTrue(jplenox.WriteEprom(bytes, 0, 1, R_HIGH, R_LOW, "") > 0, "writes need the write password");
        assertArrayEquals(new byte[4], jplenox.ReadEprom(100, 4, R_HIGH, R_LOW, SimControl.NO_KEY));
        assertEquals(ERR_OPEN, jplenox.get_LastError());
    }

    @Test
    void storagePasswordsChangeFromTheOldToTheNew() {
        assertEquals(0, jplenox.NewSetReadPassword(R_HIGH, R_LOW, "1", "2", ""));
        assertEquals(0, jplenox.ReadEprom(0, 1, "1", "2", "").length - 1);
        assertEquals(0L, jplenox.get_LastError());
        jplenox.ReadEprom(0, 1, R_HIGH, R_LOW, "");
        assertTrue(jplenox.get_LastError() > 0, "the old read password is gone");

        assertEquals(0, jplenox.NewSetWritePassword(W_HIGH, W_LOW, "3", "4", ""));
        assertEquals(0, jplenox.WriteEprom(new byte[1], 0, 1, "3", "4", ""));
    }

    @Test
    void aMissingStringOrAnArrayTooShortIsRefusedUnsent() {
        int reports = sim.reports(KEY);
        for (int code : new int[] {jplenox.OpenKey(null, ""), jplenox.CloseKey(null),
                 jplenox.WriteEprom(new byte[2], 0, 3, W_HIGH, W_LOW, ""), jplenox.WriteEprom(null, 0, 0, W_HIGH, W_LOW, ""),
                 jplenox.WriteEprom(new byte[2], 0, 2, null, W_LOW, ""),
                 jplenox.NewSetReadPassword(R_HIGH, R_LOW, "1", null, ""),
                 jplenox.NewSetWritePassword(W_HIGH, W_LOW, "1", "2", null)}) {
            assertEquals(ERR_ARGUMENT, code);
        }
        assertArrayEquals(new byte[3], jplenox.ReadEprom(0, 3, R_HIGH, null, ""));
        assertEquals(0, jplenox.ReadEprom(0, -3, R_HIGH, R_LOW, "").length);
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
        assertEquals(reports, sim.reports(KEY));
    }
}
