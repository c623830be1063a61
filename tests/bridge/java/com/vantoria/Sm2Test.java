package com.vantoria;

import static com.vantoria.ResultCodes.*;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The key's SM2 pair, PIN, texts and signatures, inside k5sim with one key
 * (id 0) whose PIN is the factory "123456"; each test starts from a pair the
 * key generated.
 */
class Sm2Test {
    private static final int KEY = 0;
    private static final String PIN = "123456";
    private static final long ERR_SM2_FAILED = -22;
    private static final long ERR_PIN_REFUSED = -24;
    private final SimControl sim = new SimControl();

    @BeforeEach
    void generatePair() {
        assertEquals(0, jplenox.StarGenKeyPair(""));
    }

    // A test's PIN or user id would otherwise reach the next test's signatures.
    @AfterEach
    void factoryPinAndNoUserId() {
        byte[] pin = Arrays.copyOf(PIN.getBytes(), 16);
        sim.setRegion(KEY, "sm2_pin", 0, pin);
        sim.setRegion(KEY, "sm2_user_id", 0, new byte[80]);
    }

    private static String upperHex(byte[] bytes, int from, int to) {
        return HexFormat.of().withUpperCase().formatHex(bytes, from, to);
    }

    @Test
    void aGeneratedPairStaysInTheKeyTexts() {
        byte[] publicKey = sim.region(KEY, "sm2_public_key");
        assertEquals(upperHex(sim.region(KEY, "sm2_private_key"), 0, 32), jplenox.get_GenPriKey());
        assertEquals(upperHex(publicKey, 0, 32), jplenox.get_GenPubKeyX());
        assertEquals(upperHex(publicKey, 32, 64), jplenox.get_GenPubKeyY());
        assertEquals(jplenox.get_GenPubKeyX(), jplenox.GetPubKeyX(""));
        assertEquals(jplenox.get_GenPubKeyY(), jplenox.GetPubKeyY(""));
        assertEquals(0L, jplenox.get_LastError());

        assertEquals((int) ERR_OPEN, jplenox.StarGenKeyPair(SimControl.NO_KEY));
        assertEquals("0".repeat(64), jplenox.get_GenPriKey(), "a failed generation leaves zeros");
        assertEquals("0".repeat(64), jplenox.get_GenPubKeyY());
    }

    @Test
    void aStoredPairAndUserIdReadBack() {
        String priv = jplenox.get_GenPriKey(), x = jplenox.get_GenPubKeyX(), y = jplenox.get_GenPubKeyY();
        assertEquals(0, jplenox.Set_SM2_KeyPair(priv, x, y, "user \u00e9", ""));
        assertEquals(x, jplenox.GetPubKeyX(""));
        assertEquals(y, jplenox.GetPubKeyY(""));
        assertEquals("user \u00e9", jplenox.GetSm2UserName(""));

        byte[] id = new byte[80];
        Arrays.fill(id, (byte) 'u');
        id[79] = (byte) 0xFF;
        sim.setRegion(KEY, "sm2_user_id", 0, id);
        assertEquals("u".repeat(79) + "\uFFFD", jplenox.GetSm2UserName(""), "80 bytes without a zero, no UTF-8 at the end");

        assertNull(jplenox.GetPubKeyX(SimControl.NO_KEY));
        assertEquals(ERR_OPEN, jplenox.get_LastError());
        assertNull(jplenox.GetSm2UserName(null));
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
    }

    @ParameterizedTest(name = "{0} characters")
    @ValueSource(ints = {0, 1, 128, 129, 300})
    void textsEncipheredByTheKeyDecipherBack(int length) {
        String text = "\u20ac".repeat(length / 3) + "k".repeat(length % 3); // length bytes of UTF-8
        String hex = jplenox.SM2_EncString(text, "");
        assertEquals(0L, jplenox.get_LastError());
        assertEquals(2 * ((length + 127) / 128 * 97 + length), hex.length());
        assertEquals(text, jplenox.SM2_DecString(hex, PIN, ""));
        assertEquals(0L, jplenox.get_LastError());
    }

    @Test
    void decipheringFailsAsTheKeySays() {
        String hex = jplenox.SM2_EncString("secret", "");
        assertNull(jplenox.SM2_DecString(hex, "654321", ""));
        assertEquals(ERR_PIN_REFUSED, jplenox.get_LastError());
        // Fewer than 97 cipher bytes are no ciphertext: refused, not written past a buffer.
        assertNull(jplenox.SM2_DecString("AB".repeat(95), PIN, ""));
        assertEquals(ERR_SM2_FAILED, jplenox.get_LastError());
        assertNull(jplenox.SM2_EncString("text", SimControl.NO_KEY));
        assertEquals(ERR_OPEN, jplenox.get_LastError());
    }

    @Test
    void aSignatureOfTheKeyVerifiesForItsMessageAlone() {
        String x = jplenox.get_GenPubKeyX(), y = jplenox.get_GenPubKeyY(), id = "signer";
        assertEquals(0, jplenox.Set_SM2_KeyPair(jplenox.get_GenPriKey(), x, y, id, ""));
        String signature = jplenox.QvSign("a message", PIN, "");
        assertEquals(0L, jplenox.get_LastError());
        assertTrue(signature.matches("[0-9A-F]{128}"), signature);
        assertTrue(jplenox.QvVerfiy(id, "a message", x, y, signature, ""));
        assertEquals(0L, jplenox.get_LastError());
        assertFalse(jplenox.QvVerfiy(id, "a massage", x, y, signature, ""));

        assertNull(jplenox.QvSign("a message", "000000", ""));
        assertEquals(ERR_PIN_REFUSED, jplenox.get_LastError());
        assertFalse(jplenox.QvVerfiy(id, "a message", x, y, signature, SimControl.NO_KEY));
        assertEquals(ERR_OPEN, jplenox.get_LastError());
    }

    static Stream<String> userIds() {
        return Stream.of("", "signer \u00e9", "v".repeat(80));
    }

    // The id the key holds, read back after a generation, is the id its
    // signatures were made for.
    @ParameterizedTest(name = "user id \"{0}\"")
    @MethodSource("userIds")
    void aSignatureOfTheKeyVerifiesForTheUserIdItReports(String stored) {
        sim.setRegion(KEY, "sm2_user_id", 0, Arrays.copyOf(stored.getBytes(StandardCharsets.UTF_8), 80));
        assertEquals(0, jplenox.StarGenKeyPair(""));
        String id = jplenox.GetSm2UserName("");
        assertEquals(stored, id);
        String signature = jplenox.QvSign("a message", PIN, "");
        assertEquals(0L, jplenox.get_LastError());
        assertTrue(jplenox.QvVerfiy(id, "a message", jplenox.GetPubKeyX(""), jplenox.GetPubKeyY(""), signature, ""));
        assertFalse(jplenox.QvVerfiy(id + "x", "a message", jplenox.get_GenPubKeyX(), jplenox.get_GenPubKeyY(),
                signature, ""));
    }

    @Test
    void aNewPinReplacesTheOld() {
        assertEquals(0, jplenox.QvSetPin(PIN, "654321", ""));
        assertEquals("363534333231" + "0".repeat(20), upperHex(sim.region(KEY, "sm2_pin"), 0, 16));
        assertNull(jplenox.QvSign("m", PIN, ""));
        assertEquals((int) ERR_PIN_REFUSED, jplenox.QvSetPin(PIN, "111111", ""));
    }

    @Test
    void aMissingStringIsRefusedUnsent() {
        int reports = sim.reports(KEY);
        assertEquals((int) ERR_ARGUMENT, jplenox.StarGenKeyPair(null));
        assertEquals((int) ERR_ARGUMENT, jplenox.Set_SM2_KeyPair("1", "2", "3", null, ""));
        assertEquals((int) ERR_ARGUMENT, jplenox.QvSetPin(PIN, null, ""));
        assertNull(jplenox.SM2_EncString(null, ""));
        assertNull(jplenox.SM2_DecString("00", null, ""));
        assertNull(jplenox.QvSign("m", PIN, null));
        assertFalse(jplenox.QvVerfiy("id", "m", "1", "2", null, ""));
        assertEquals(ERR_ARGUMENT, jplenox.get_LastError());
        assertEquals(reports, sim.reports(KEY));
    }
}
