package com.vantoria;

import static com.vantoria.ResultCodes.*;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.HexFormat;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Downloaded programs, their variables and API parameters, inside k5sim with
 * one key (id 0). The emulated key's program image is a list of
 * NUL-terminated function names.
 */
class ProgramTest {
    private static final int KEY = 0;
    private static final long ERR_FILE_OPEN = -8017;
    private final SimControl sim = new SimControl();

    @Test
    void aDownloadedImageRunsAndContinues() {
        byte[] image = "main\0second\0".getBytes(StandardCharsets.US_ASCII);
        byte[] sent = Arrays.copyOf(image, image.length + 4); // only len bytes go
        assertEquals(0, jplenox.DownLoadData(false, sent, image.length, ""));
        assertArrayEquals(image, sim.region(KEY, "program_image"));
        assertArrayEquals(new byte[] {1, 0}, sim.region(KEY, "download_state"));

        assertEquals(0, jplenox.RunFuntion("second", ""));
        assertEquals(1, sim.region(KEY, "run_state")[0]);
        assertEquals(0, jplenox.ContinuRun(""));
        assertEquals(0, sim.region(KEY, "run_state")[0]);
        assertTrue(jplenox.RunFuntion("absent", "") != 0);

        assertEquals(0, jplenox.DownLoadData(true, image, image.length, ""));
        assertEquals(1, sim.region(KEY, "download_state")[1], "the flag reaches the key");
    }

    @Test
    void aFileDownloadSendsTheFileWhole(@TempDir Path dir) throws IOException {
        byte[] image = TestBytes.pattern(600, 13, 1);
        Path file = dir.resolve("program.bin");
        Files.write(file, image);
        assertEquals(0, jplenox.DownLoadBinFile(false, file.toString(), ""));
        assertArrayEquals(image, sim.region(KEY, "program_image"));
        assertEquals((int) ERR_FILE_OPEN, jplenox.DownLoadBinFile(false, dir.resolve("none").toString(), ""));
        assertEquals(ERR_FILE_OPEN, jplenox.get_LastError());
    }

    @ParameterizedTest(name = "{0} bytes of an array of {1}")
    @CsvSource({"5, 4", "-1, 4"})
    void aCountThatDoesNotFitItsArrayIsRefusedUnsent(int count, int arrayLength) {
        int reports = sim.reports(KEY);
        byte[] data = new byte[arrayLength];
        assertEquals((int) ERR_ARGUMENT, jplenox.DownLoadData(false, data, count, ""));
        assertEquals((int) ERR_ARGUMENT, jplenox.SetVar(data, 0, count, ""));
        assertEquals((int) ERR_ARGUMENT, jplenox.SetApiParam(data, count, ""));
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
        assertEquals(reports, sim.reports(KEY));
    }

    @Test
    void variablesGoAndComeBack() {
        byte[] bytes = TestBytes.pattern(300, 13, 5);
        assertEquals(0, jplenox.SetVar(bytes, 0x1234, 300, ""));
        assertArrayEquals(bytes, Arrays.copyOfRange(sim.region(KEY, "variables"), 0x1234, 0x1234 + 300));
        assertArrayEquals(bytes, jplenox.GetVar(0x1234, 300, ""));
        assertEquals(0L, jplenox.get_LastError());
        assertEquals(0, jplenox.GetVar(0, 0, "").length);

        assertArrayEquals(new byte[7], jplenox.GetVar(0x1234, 7, SimControl.NO_KEY), "zeros after a failure");
        assertEquals(ERR_OPEN, jplenox.get_LastError());
        assertEquals(0, jplenox.GetVar(0, -1, "").length);
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
        assertArrayEquals(new byte[3], jplenox.GetVar(0, 3, null));
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
        assertEquals((int) ERR_ARGUMENT, jplenox.SetVar(null, 0, 0, ""));
    }

    @Test
    void apiParametersComeBackCutToTheLengthAsked() {
        byte[] block = TestBytes.pattern(600, 13, 9);
        assertEquals(0, jplenox.SetApiParam(block, 600, ""));
        assertArrayEquals(block, sim.region(KEY, "api_params"));
        assertArrayEquals(block, jplenox.GetApiParam(600, ""));
        assertEquals(0L, jplenox.get_LastError());
        assertArrayEquals(Arrays.copyOf(block, 100), jplenox.GetApiParam(100, ""));
        assertArrayEquals(new byte[2], jplenox.GetApiParam(2, null));
    }

    /** The key text's bytes, 0xFF after them, are the TEA key; the host's DecString deciphers with it. */
    @Test
    void anImageFileIsEncipheredIntoItsNameWithEncAppended(@TempDir Path dir) throws IOException {
        byte[] image = TestBytes.pattern(20, 13, 1);
        // ASCII without a zero byte, so that DecString's String gives it all back.
        for (int i = 0; i < image.length; ++i) image[i] = (byte) ((image[i] & 0x7F) | 0x01);
        Path file = dir.resolve("image \u00e9.bin");
        Files.write(file, image);
        String output = jplenox.EncBinFile(file.toString(), "abc");
        assertEquals(0L, jplenox.get_LastError());
        assertEquals(file + ".enc", output);
        byte[] enciphered = Files.readAllBytes(Path.of(output));
        assertArrayEquals(Arrays.copyOfRange(image, 16, 20), Arrays.copyOfRange(enciphered, 16, 20), "the tail is plain");
        String keyHex = "616263" + "FF".repeat(13);
        String blocks = HexFormat.of().formatHex(enciphered, 0, 16);
        assertArrayEquals(Arrays.copyOf(image, 16),
                jplenox.DecString(blocks, keyHex).getBytes(StandardCharsets.US_ASCII));

        assertEquals("", jplenox.EncBinFile(dir.resolve("none").toString(), "abc"));
        assertEquals(ERR_FILE_OPEN, jplenox.get_LastError());
        assertTrue(Files.notExists(dir.resolve("none.enc")));
        assertEquals("", jplenox.EncBinFile(null, "abc"));
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
    }

    @Test
    void theDownloadKeyAnswersItsHex() {
        String answer = jplenox.SetDownLodKey("", "0102030405060708", "");
        assertEquals(0L, jplenox.get_LastError());
        assertTrue(answer.matches("[0-9A-F]{16}"), answer);
        assertEquals("0".repeat(16), jplenox.SetDownLodKey("", "1", SimControl.NO_KEY));
        assertEquals(ERR_OPEN, jplenox.get_LastError());
        assertEquals("", jplenox.SetDownLodKey(null, "1", ""));
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
    }
}
