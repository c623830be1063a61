/* Quick start: find the first K5 key and talk to it through vexlan. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vexlan.h"

/* The emulated key's factory write password; a real key needs its own. */
#define WRITE_PASSWORD_HIGH "33333333"
#define WRITE_PASSWORD_LOW "44444444"

int main(void) {
    char path[260];
    int result = FindPort(0, path);
    if (result != ErrNone) {
        fprintf(stderr, "no K5 key found (%d)\n", result);
        return 1;
    }
    printf("key 0 at %s\n", path);

    /* Who the key is: its key code, and when it was made. */
    char code[17];
    char record[17];
    char made[54];
    if (FindK5(0, code, path) != ErrNone || GetProduceDate(record, path) != ErrNone) {
        fprintf(stderr, "identity read failed\n");
        return 1;
    }
    SnToProduceDate(record, made);
    printf("key code %s, made %s\n", code, made);

    /* Write the key's 4-byte data register, then read back what it keeps. */
    int32_t kept = 0;
    result = sWriteEx(0x12345678, &kept, path);
    if (result != ErrNone) {
        fprintf(stderr, "register write failed (%d)\n", result);
        return 1;
    }
    printf("wrote data register 0x12345678, it holds 0x%08X\n", (unsigned)kept);

    /* Keep a text in the key's user memory and read it back. The key stores
     * no length and no NUL, so the reader names how many bytes to take. */
    const char text[] = "hello from the host";
    const int length = (int)(sizeof text - 1);
    result = QWriteString(text, 0, WRITE_PASSWORD_HIGH, WRITE_PASSWORD_LOW, path);
    if (result != ErrNone) {
        fprintf(stderr, "text write failed (%d)\n", result);
        return 1;
    }
    printf("wrote text: %s\n", text);

    char back[sizeof text] = {0};
    result = QReadString((unsigned char *)back, 0, length, WRITE_PASSWORD_HIGH, WRITE_PASSWORD_LOW, path);
    if (result != ErrNone) {
        fprintf(stderr, "text read failed (%d)\n", result);
        return 1;
    }
    printf("read text:  %s\n", back);

    /* Load the key's cipher key and have the key encipher a text; the host's
     * own TEA gives the same hex text. */
    const char *cipher_key = "00112233445566778899AABBCCDDEEFF";
    char on_key[2 * sizeof text + 1];
    char on_host[2 * sizeof text + 1];
    result = SetCal_2(cipher_key, path);
    if (result == ErrNone) result = EncString(text, on_key, path);
    if (result != ErrNone) {
        fprintf(stderr, "device cipher failed (%d)\n", result);
        return 1;
    }
    StrEnc(text, on_host, cipher_key);
    printf("enciphered by the key: %s\n", on_key);
    printf("the same on the host:  %s\n", strcmp(on_key, on_host) == 0 ? "yes" : "no");

    /* Keep a list of texts as dynamic data and read it back. The key adds
     * each write to what an item holds, so the list is cleared first; the
     * texts come back in buffers of their own, released with free(). */
    const char *names[] = {"alpha", "beta", "gamma"};
    const int address = 0x100;
    result = ClearDyData(address, path);
    if (result == ErrNone) result = SetDyArrString(address, names, 3, path);
    char *read[3] = {NULL, NULL, NULL};
    if (result == ErrNone) result = GetDyArrString(address, read, path);
    if (result != ErrNone) {
        fprintf(stderr, "dynamic data failed (%d)\n", result);
        return 1;
    }
    printf("dynamic data list: %s, %s, %s\n", read[0], read[1], read[2]);
    for (int i = 0; i < 3; ++i) free(read[i]);

    /* Download a program (for the emulated key, a list of NUL-terminated
     * function names), run one of its functions, let it continue, and
     * exchange one of its variables. */
    static const unsigned char program[] = "init\0hello";
    unsigned char variable[2] = {0x34, 0x12};
    unsigned char variable_back[2] = {0};
    result = DownLoadData(0, program, sizeof program, path);
    if (result == ErrNone) result = RunFuntion("hello", path);
    if (result == ErrNone) result = ContinuRun(path);
    if (result == ErrNone) result = SetVar(variable, 0x0100, 2, path);
    if (result == ErrNone) result = GetVar(variable_back, 0x0100, 2, path);
    if (result != ErrNone) {
        fprintf(stderr, "program failed (%d)\n", result);
        return 1;
    }
    printf("ran \"hello\", continued it; its variable holds %02X %02X\n", variable_back[0], variable_back[1]);

    /* Have the key make an SM2 key pair, encipher the text with it and
     * decipher it again under its PIN, then sign a digest and verify that
     * signature. The private key never has to leave the key. */
    static const unsigned char pin[16] = "123456"; /* the emulated key's factory PIN */
    unsigned char digest[32];
    unsigned char signature[64];
    uint32_t verdict = 0;
    char priv_hex[65], x_hex[65], y_hex[65];
    char cipher_hex[2 * (sizeof text + 97) + 1];
    char deciphered[sizeof text] = {0};
    for (int i = 0; i < 32; ++i) digest[i] = (unsigned char)i;
    result = QV_GenKeyPair(priv_hex, x_hex, y_hex, path);
    if (result == ErrNone) result = SM2_EncString(text, cipher_hex, path);
    if (result == ErrNone) result = SM2_DecString(cipher_hex, deciphered, pin, path);
    if (result == ErrNone) result = NT_Sign_2(digest, signature, pin, path);
    if (result == ErrNone) result = NT_Verfiy(digest, signature, &verdict, path);
    if (result != ErrNone) {
        fprintf(stderr, "SM2 failed (%d)\n", result);
        return 1;
    }
    printf("SM2 public key X %.16s..., text deciphered: %s, signature %s\n", x_hex, deciphered,
           verdict == 1 ? "valid" : "not valid");
    return 0;
}
