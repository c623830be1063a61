package com.vantoria;

import static com.vantoria.ResultCodes.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.nio.ByteBuffer;
import java.util.HexFormat;
import java.util.function.ToIntFunction;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/** The key's identity, versions, reset and settings, inside k5sim with one key (id 0). */
class IdentityTest {
    private static final int KEY = 0;
    private final SimControl sim = new SimControl();

    @AfterEach
    void unlockIdentity() {
        sim.setRegion(KEY, "identity_lock", 0, (byte) 0);
    }

    private static String upperHex(byte[] bytes) {
        return HexFormat.of().withUpperCase().formatHex(bytes);
    }

    private int idWord(int word) {
        return ByteBuffer.wrap(sim.region(KEY, "key_id")).getInt(4 * word);
    }

    private static ToIntFunction<String> valueMethod(String name) {
        switch (name) {
            case "GetVersion": return jplenox::GetVersion;
            case "GetVersionEx": return jplenox::GetVersionEx;
            case "GetFuncVer": return jplenox::GetFuncVer;
            case "GetID_1": return jplenox::GetID_1;
            default: return jplenox::GetID_2;
        }
    }

    private int expectedValue(String name) {
        switch (name) {
            case "GetVersion": return sim.region(KEY, "version")[0];
            case "GetVersionEx": return sim.region(KEY, "version_ex")[0];
            case "GetFuncVer": return sim.region(KEY, "function_version")[0];
            case "GetID_1": return idWord(0);
            default: return idWord(1);
        }
    }

    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"GetVersion", "GetVersionEx", "GetFuncVer", "GetID_1", "GetID_2"})
    void valueMethodsGiveWhatTheKeyHoldsAndLeaveTheCode(String name) {
        ToIntFunction<String> method = valueMethod(name);
        String path = jplenox.FindPort(0);
        for (String device : new String[] {path, ""}) { // the empty path is the first key
            jplenox.SetBuf(-1, 0);
            assertEquals(expectedValue(name), method.applyAsInt(device), device);
            assertEquals(0L, jplenox.get_LastError());
        }
        assertEquals(0, method.applyAsInt(SimControl.NO_KEY));
        assertEquals(ERR_OPEN, jplenox.get_LastError());

        int reports = sim.reports(KEY);
        assertEquals(0, method.applyAsInt(null));
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
        assertEquals(reports, sim.reports(KEY), "a refused call sends nothing");
    }

    @Test
    void theIdWordsCarryTheirTopBit() {
        sim.setRegion(KEY, "key_id", 0, (byte) 0, (byte) 0, (byte) 0, (byte) 1, (byte) 0xFF, (byte) 0xFF,
                (byte) 0xFF, (byte) 0xFF);
        assertEquals(1, jplenox.GetID_1(""));
        assertEquals(-1, jplenox.GetID_2(""));
    }

    @Test
    void aRefusedFunctionVersionStillGivesTheVersion() {
        sim.setRegion(KEY, "identity_lock", 0, (byte) 1);
        assertEquals(sim.region(KEY, "function_version")[0], jplenox.GetFuncVer(""));
        assertEquals(1L - 256, jplenox.get_LastError());
    }

    @Test
    void hexTextsAreStringsOnlyWhenTheReadSucceeded() {
        assertEquals(upperHex(sim.region(KEY, "chip_id")), jplenox.GetChipID(""));
        assertEquals(0L, jplenox.get_LastError());
        assertEquals(upperHex(sim.region(KEY, "produce_record")), jplenox.GetProduceDate(""));
        assertEquals(0L, jplenox.get_LastError());

        assertNull(jplenox.GetChipID(SimControl.NO_KEY));
        assertEquals(ERR_OPEN, jplenox.get_LastError());
        assertNull(jplenox.GetProduceDate(SimControl.NO_KEY));
        assertEquals(ERR_OPEN, jplenox.get_LastError());
        assertNull(jplenox.GetChipID(null));
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());

        sim.setRegion(KEY, "identity_lock", 0, (byte) 1); // the key refuses the chip ID: status 01
        assertNull(jplenox.GetChipID(""));
        assertEquals(ERR_SM2_STATUS, jplenox.get_LastError());
    }

    @ParameterizedTest(name = "SetID(\"{0}\") stores {1}")
    @CsvSource({
        "0102030405060708, 0102030405060708",
        "ABC, AB0C000000000000", // a lone last digit is a byte of its own
        "00112233445566778899, 0011223344556677", // only 16 digits count
        "'', 0000000000000000",
    })
    void setIdStoresTheDigitPairsFromTheLeft(String idHex, String stored) {
        assertEquals(0, jplenox.SetID(idHex, ""));
        assertEquals(0L, jplenox.get_LastError());
        assertEquals(stored, upperHex(sim.region(KEY, "key_id")));
    }

    @Test
    void settingsAndResetReachTheKey() {
        int resets = sim.region(KEY, "reset_count")[0];
        assertEquals(0, jplenox.ReSet(""));
        assertEquals(resets + 1, sim.region(KEY, "reset_count")[0]);

        assertEquals(0, jplenox.SetHidOnly(true, ""));
        assertEquals(1, sim.region(KEY, "hid_only")[0]);
        assertEquals(0, jplenox.SetHidOnly(false, ""));
        assertEquals(0, sim.region(KEY, "hid_only")[0]);
        assertEquals(0, jplenox.SetUReadOnly(""));
        assertEquals(1, sim.region(KEY, "u_read_only")[0]);
    }

    @Test
    void codeMethodsReturnTheCodeTheyLeave() {
        sim.setRegion(KEY, "identity_lock", 0, (byte) 1); // every setting refused by the key
        int[] codes = {jplenox.ReSet(""), jplenox.SetID("01", ""), jplenox.SetHidOnly(true, ""),
            jplenox.SetUReadOnly("")};
        for (int code : codes) assertEquals(ERR_ARGUMENT, code);
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());

        assertEquals(ERR_OPEN, jplenox.ReSet(SimControl.NO_KEY));
        assertEquals(ERR_OPEN, jplenox.get_LastError());

        int reports = sim.reports(KEY);
        for (int code : new int[] {jplenox.ReSet(null), jplenox.SetID(null, ""), jplenox.SetID("01", null),
                 jplenox.SetHidOnly(true, null), jplenox.SetUReadOnly(null)}) {
            assertEquals(ERR_ARGUMENT, code);
        }
        assertEquals(reports, sim.reports(KEY), "a refused call sends nothing");
    }
}
