package com.vantoria;

import static com.vantoria.ResultCodes.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.Objects;
import java.util.Set;
import java.util.function.BiPredicate;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.TestFactory;
import org.junit.jupiter.api.io.TempDir;

/**
 * Every kind of method while the native library's allocations fail: with the
 * first allocation failing, then the second, and so on until the method runs
 * through, each call must come back (the JVM lives on) with the method's
 * failure form and a failure code in get_LastError. Inside k5sim with one key
 * (id 0) and its factory passwords, the test library of FailingAllocations
 * preloaded.
 */
class AllocationFailureTest {
    private static final int KEY = 0;
    private static final String R_HIGH = "11111111", R_LOW = "22222222";
    private static final String W_HIGH = "33333333", W_LOW = "44444444";
    private static final String STORAGE_HIGH = "55555555", STORAGE_LOW = "66666666";
    private static final String STORAGE_W_HIGH = "77777777", STORAGE_W_LOW = "88888888";
    private static final long ERR_FILE_READ = -8026;
    /** The codes a method leaves when its memory runs out: a file method's own for a file it could not read. */
    private static final Set<Long> SHORTAGE_CODES = Set.of(ERR_ARGUMENT, ERR_FILE_READ);
    /** More allocations than any method here makes. */
    private static final int MOST_ALLOWED = 1000;
    private final SimControl sim = new SimControl();

    /**
     * A method's call, what it gives when it fails (given the code it left),
     * and what puts the key back before each call.
     */
    private record Case(String name, Supplier<Object> call, BiPredicate<Object, Long> failed, Runnable reset) {
        Case(String name, Supplier<Object> call, BiPredicate<Object, Long> failed) {
            this(name, call, failed, () -> {});
        }

        Case resetting(Runnable before) {
            return new Case(name, call, failed, before);
        }
    }

    private static Case bytes(String name, int length, Supplier<Object> call) {
        return new Case(name, call, (result, code) -> result instanceof byte[] b && b.length == length);
    }

    private static Case alwaysString(String name, Supplier<Object> call) {
        return new Case(name, call, (result, code) -> result instanceof String);
    }

    private static Case stringOrNull(String name, Supplier<Object> call) {
        return new Case(name, call, (result, code) -> result == null);
    }

    private static Case code(String name, Supplier<Object> call) {
        return new Case(name, call, (result, code) -> result instanceof Integer i && i.longValue() == code);
    }

    private static Case value(String name, Supplier<Object> call) {
        return new Case(name, call, (result, code) -> result instanceof Integer || result instanceof Long);
    }

    @TestFactory
    Stream<DynamicTest> eachKindOfMethodComesBackWithItsFailureForm(@TempDir Path dir) throws IOException {
        byte[] data = TestBytes.pattern(300, 7, 3);
        assertEquals(0, jplenox.SetApiParam(TestBytes.pattern(600, 13, 9), 600, ""));
        assertEquals(0, jplenox.StarGenKeyPair(""));
        Path image = dir.resolve("program.bin");
        Files.write(image, TestBytes.pattern(600, 13, 1));
        String file = image.toString();
        List<Case> cases = List.of(
                bytes("GetVar", 300, () -> jplenox.GetVar(0x10, 300, "")),
                // A read cut short leaves the key's parameter cursor behind.
                bytes("GetApiParam", 600, () -> jplenox.GetApiParam(600, ""))
                        .resetting(() -> sim.setRegion(KEY, "api_param_state", 0, new byte[3])),
                bytes("ReadEprom", 500, () -> jplenox.ReadEprom(100, 500, STORAGE_HIGH, STORAGE_LOW, "")),
                alwaysString("FindPort", () -> jplenox.FindPort(0)),
                alwaysString("EncString", () -> jplenox.EncString("some text", "")),
                alwaysString("NewReadString", () -> jplenox.NewReadString(0, 64, R_HIGH, R_LOW, "")),
                stringOrNull("GetChipID", () -> jplenox.GetChipID("")),
                stringOrNull("GetPubKeyX", () -> jplenox.GetPubKeyX("")),
                value("GetVersion", () -> jplenox.GetVersion("")),
                value("QRead", () -> jplenox.QRead(5, R_HIGH, R_LOW, "")),
                value("sRead", () -> jplenox.sRead("")),
                code("SetVar", () -> jplenox.SetVar(data, 0x10, 300, "")),
                code("QReadEx", () -> jplenox.QReadEx(0, 300, R_HIGH, R_LOW, "")),
                code("WriteEprom", () -> jplenox.WriteEprom(data, 100, 300, STORAGE_W_HIGH, STORAGE_W_LOW, "")),
                code("NewWriteString", () -> jplenox.NewWriteString("text", 0, W_HIGH, W_LOW, "")),
                code("DownLoadBinFile", () -> jplenox.DownLoadBinFile(false, file, "")),
                new Case("EncBinFile", () -> jplenox.EncBinFile(file, "abc"), (result, code) -> "".equals(result)));
        return cases.stream().map(c -> DynamicTest.dynamicTest(c.name(), () -> failUntilItRunsThrough(c)));
    }

    private static void failUntilItRunsThrough(Case c) {
        c.reset().run();
        Object expected = c.call().get();
        assertEquals(0L, jplenox.get_LastError(), "fails without failing allocations");
        int failures = 0;
        for (int allowed = 0; allowed < MOST_ALLOWED; ++allowed) {
            Object result;
            c.reset().run();
            FailingAllocations.failAfter(allowed);
            try {
                result = c.call().get();
            } finally {
                FailingAllocations.stop();
            }
            long code = jplenox.get_LastError();
            if (code == 0) {
                assertTrue(Arrays.deepEquals(new Object[] {expected}, new Object[] {result}),
                        "a different result after " + allowed + " allocations");
                assertTrue(failures > 0, "the method allocates nothing to fail");
                return;
            }
            assertTrue(c.failed().test(result, code),
                    "not the failure form after " + allowed + " allocations: " + Objects.toString(result));
            assertTrue(SHORTAGE_CODES.contains(code), "code " + code + " after " + allowed + " allocations");
            ++failures;
        }
        fail("still failing after " + MOST_ALLOWED + " allocations");
    }
}
