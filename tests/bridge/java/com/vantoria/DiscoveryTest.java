package com.vantoria;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Finding keys, inside k5sim with two emulated keys and then one other HID device. */
class DiscoveryTest {
    private static final int ERR_OPEN = -92;

    @ParameterizedTest(name = "FindPort({0}) gives \"{1}\", {2}")
    @CsvSource({
        "0, /dev/hidraw0, 0", "1, /dev/hidraw1, 0",
        "2, '', -92", // the third device is no key
        "-1, '', -92",
        "-2147483648, '', -92",
    })
    void findPortGivesTheIndexthKeyInNodeOrder(int index, String path, int code) {
        jplenox.SetBuf(-1, 0); // a last result that the search must replace
        assertEquals(path, jplenox.FindPort(index));
        assertEquals((long) code, jplenox.get_LastError());
    }
}
