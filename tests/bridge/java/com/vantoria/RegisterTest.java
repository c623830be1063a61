package com.vantoria;

import static com.vantoria.ResultCodes.*;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.HexFormat;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The data register, inside k5sim with one key (id 0). The emulated key keeps
 * the bytes of codes 0x03 and 0x0A as sent and those of 0x04 and 0x0B
 * inverted, so what it holds tells which code reached it.
 */
class RegisterTest {
    private static final int KEY = 0;
    private final SimControl sim = new SimControl();

    private String held() {
        return HexFormat.of().withUpperCase().formatHex(sim.region(KEY, "data_register"));
    }

    private int lastWriteCode() {
        return sim.region(KEY, "register_write_code")[0];
    }

    @ParameterizedTest(name = "the register {0} reads as {1}")
    @CsvSource({"04030201, 16909060", "FFFFFFFF, -1", "00000080, -2147483648", "FFFFFF7F, 2147483647"})
    void sReadIsTheRegisterAsASignedNumber(String bytes, long value) {
        sim.setRegion(KEY, "data_register", 0, HexFormat.of().parseHex(bytes));
        jplenox.SetBuf(-1, 0);
        assertEquals(value, jplenox.sRead(""));
        assertEquals(0L, jplenox.get_LastError());
    }

    @Test
    void writesReturnTheirCode() {
        assertEquals(0, jplenox.sWrite(0x01020304, ""));
        assertEquals("04030201", held());
        assertEquals(0x03, lastWriteCode());
        assertEquals(0, jplenox.sWrite_2(0x01020304, ""));
        assertEquals("FBFCFDFE", held());
        assertEquals(0x04, lastWriteCode());
        assertEquals(ERR_OPEN, jplenox.sWrite(1, SimControl.NO_KEY));
        assertEquals(ERR_OPEN, jplenox.get_LastError());
    }

    @ParameterizedTest(name = "{0} writes with code {1}")
    @CsvSource({"sWriteEx, 3, false", "sWrite_2Ex, 4, true", "sWriteEx_New, 10, false", "sWrite_2Ex_New, 11, true"})
    void writesWithReadBackReturnTheValueRead(String method, int code, boolean inverted) {
        int value = 0x8899AABB;
        int readBack;
        switch (method) {
            case "sWriteEx": readBack = jplenox.sWriteEx(value, ""); break;
            case "sWrite_2Ex": readBack = jplenox.sWrite_2Ex(value, ""); break;
            case "sWriteEx_New": readBack = jplenox.sWriteEx_New(value, ""); break;
            default: readBack = jplenox.sWrite_2Ex_New(value, ""); break;
        }
        assertEquals(inverted ? ~value : value, readBack);
        assertEquals(0L, jplenox.get_LastError());
        assertEquals(code, lastWriteCode());
    }

    @Test
    void aFailedOrRefusedCallGivesZeroAndLeavesItsCode() {
        assertEquals(0L, jplenox.sRead(SimControl.NO_KEY));
        assertEquals(ERR_OPEN, jplenox.get_LastError());
        assertEquals(0, jplenox.sWriteEx(5, SimControl.NO_KEY));
        assertEquals(ERR_OPEN, jplenox.get_LastError());

        int reports = sim.reports(KEY);
        assertEquals(0L, jplenox.sRead(null));
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
        assertEquals(0, jplenox.sWrite_2Ex_New(5, null));
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
        assertEquals(ERR_ARGUMENT, jplenox.sWrite(5, null));
        assertEquals(reports, sim.reports(KEY), "a refused call sends nothing");
    }
}
