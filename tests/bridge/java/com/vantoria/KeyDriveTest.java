package com.vantoria;

import static com.vantoria.ResultCodes.*;
import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Key drives, inside k5sim with one key: a fixed plain disk as C:, and the
 * key's drives as D: and E:.
 */
class KeyDriveTest {
    private static final SimControl sim = new SimControl();
    private static int driveE;

    @BeforeAll
    static void plugDrives() {
        sim.addDrive("name=sda removable=0");
        sim.addDrive("key=0 name=sdb");
        driveE = sim.addDrive("key=0 name=sdc").id();
    }

    @ParameterizedTest(name = "FindU({0}) gives \"{1}\", {2}")
    @CsvSource({
        "0, \\\\.\\E:, 0", "1, \\\\.\\D:, 0", "2, '', -92",
        "65536, \\\\.\\E:, 0", // the low 16 bits count
        "-1, '', -92",
    })
    void findUGivesTheKeyDrivesFromTheLastLetterOn(int index, String path, long code) {
        jplenox.SetBuf(-1, 0); // a last result that the scan must replace
        assertEquals(path, jplenox.FindU(index));
        assertEquals(code, jplenox.get_LastError());
    }

    @ParameterizedTest(name = "header byte {0} reads as {1}")
    @CsvSource({"80, true", "00, false", "90, false"})
    void isUReadOnlyIsTheModeSenseHeaderByteExactly0x80(String headerByte, boolean readOnly) {
        sim.setDriveField(driveE, "mode-sense", 2, headerByte);
        jplenox.SetBuf(-1, 0);
        assertEquals(readOnly, jplenox.IsUReadOnly("E:"));
        assertEquals(0L, jplenox.get_LastError());
    }

    @ParameterizedTest(name = "IsUReadOnly(\"{0}\")")
    @CsvSource({
        "F:", // no drive
        "\\\\.\\E:", // the volume path FindU gives is no drive text
        "\u00c9:",
        "12345678901234567890",
    })
    void aDriveTextThatNamesNoKeyDriveIsNotReadOnly(String drive) {
        sim.setDriveField(driveE, "mode-sense", 2, "80");
        assertEquals(false, jplenox.IsUReadOnly(drive));
        assertEquals(ERR_UDISK, jplenox.get_LastError());
    }

    @Test
    void isUReadOnlyTakesTheLastTwoCharactersOfFindUsPath() {
        sim.setDriveField(driveE, "mode-sense", 2, "80");
        String drive = jplenox.FindU(0);
        assertEquals(true, jplenox.IsUReadOnly(drive.substring(drive.length() - 2)));
        assertEquals(0L, jplenox.get_LastError());
    }

    @Test
    void deviceMethodsReachTheKeyOverItsDrive() {
        String drive = jplenox.FindU(0);
        assertEquals(sim.region(0, "version")[0], jplenox.GetVersion(drive));
        assertEquals(0L, jplenox.get_LastError());
        assertEquals(0, jplenox.sWrite(0x0A0B0C0D, drive));
        assertEquals(0x0A0B0C0DL, jplenox.sRead(""), "written over the drive, read over HID");
    }

    @Test
    void aNullDriveIsRefused() {
        assertEquals(false, jplenox.IsUReadOnly(null));
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
    }
}
