/* Quick start: find the first K5 key and talk to it through vexlan. */
#include <stdio.h>

#include "vexlan.h"

/* The emulated key's factory write password; a real key needs its own. */
#define WRITE_PASSWORD_HIGH "33333333"
#define WRITE_PASSWORD_LOW "44444444"

static void print_bytes(const char *label, const unsigned char *bytes, int count) {
    printf("%s", label);
    for (int i = 0; i < count; ++i) printf(" %02X", bytes[i]);
    printf("\n");
}

int main(void) {
    char path[260];
    int result = FindPort(0, path);
    if (result != ErrNone) {
        fprintf(stderr, "no K5 key found (%d)\n", result);
        return 1;
    }
    printf("key 0 at %s\n", path);

    /* Write the key's 4-byte data register, then read it back: the read is an
     * exchange that sends no request and only fetches the answer. */
    unsigned char request[6] = {0, CmdRegisterWrite, 0x78, 0x56, 0x34, 0x12};
    result = Hanldetransfe(path, request, 5, NULL, 0, ReportSize);
    if (result != ErrNone) {
        fprintf(stderr, "register write failed (%d)\n", result);
        return 1;
    }
    print_bytes("wrote data register:", request + 2, 4);

    unsigned char answer[4] = {0};
    result = Hanldetransfe(path, NULL, 0, answer, 4, ReportSize);
    if (result != ErrNone) {
        fprintf(stderr, "register read failed (%d)\n", result);
        return 1;
    }
    print_bytes("read data register: ", answer, 4);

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
    return 0;
}
