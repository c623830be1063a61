package com.vantoria;

import static com.vantoria.ResultCodes.*;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Finding keys, inside k5sim with two emulated keys and then one other HID device. */
class DiscoveryTest {
    private final SimControl sim = new SimControl();

    private List<String> keyPaths() {
        return sim.list().stream().filter(SimControl.Device::isKey).map(SimControl.Device::path).toList();
    }

    @Test
    void findPortGivesEachKeyInNodeOrderAndSkipsOtherDevices() {
        List<String> keys = keyPaths();
        assertEquals(2, keys.size());
        for (int index = 0; index < keys.size(); ++index) {
            jplenox.SetBuf(-1, 0); // a last result that the search must replace
            assertEquals(keys.get(index), jplenox.FindPort(index));
            assertEquals(0L, jplenox.get_LastError());
        }
    }

    @ParameterizedTest(name = "FindPort({0})")
    @ValueSource(ints = {2, 3, -1, Integer.MIN_VALUE})
    void anIndexWithoutAKeyGivesTheEmptyPath(int index) {
        assertEquals("", jplenox.FindPort(index));
        assertEquals(ERR_OPEN, jplenox.get_LastError());
    }

    @Test
    void findK5GivesTheIndexthKeyThatOpensWithThePassword() {
        List<String> keys = keyPaths();
        sim.setRegion(1, "key_password", 0, new byte[] {1, 2, 3, 4, 5, 6, 7, 8});
        try {
            assertEquals(keys.get(0), jplenox.FindK5(0, "0123456789ABCDEF")); // the factory password
            assertEquals(0L, jplenox.get_LastError());
            assertEquals(keys.get(1), jplenox.FindK5(0, "0102030405060708"));
            assertEquals("", jplenox.FindK5(1, "0102030405060708"));
            assertEquals(ERR_OPEN, jplenox.get_LastError());
            assertEquals("", jplenox.FindK5(0, null));
            assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
        } finally {
            sim.setRegion(1, "key_password", 0, new byte[] {1, 0x23, 0x45, 0x67, (byte) 0x89, (byte) 0xAB,
                (byte) 0xCD, (byte) 0xEF});
        }
    }

    @Test
    void aKeyPluggedInIsFoundAndAKeyPulledOutIsNot() {
        SimControl.Device added = sim.addKey();
        try {
            assertEquals(added.path(), jplenox.FindPort(2));
        } finally {
            sim.remove(added.id());
        }
        assertEquals("", jplenox.FindPort(2));
        assertEquals(ERR_OPEN, jplenox.get_LastError());
    }
}
