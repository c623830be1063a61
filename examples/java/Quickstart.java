import com.vantoria.jplenox;

/**
 * Quick start in Java: find the first K5 key, write and read its user memory
 * and encipher a text on it, through class com.vantoria.jplenox.
 */
public final class Quickstart {
    // The emulated key's factory passwords; a real key needs its own.
    private static final String READ_HIGH = "11111111", READ_LOW = "22222222";
    private static final String WRITE_HIGH = "33333333", WRITE_LOW = "44444444";

    private static void check(boolean ok, String what) {
        if (!ok) {
            System.err.println(what + " failed (" + jplenox.get_LastError() + ")");
            System.exit(1);
        }
    }

    public static void main(String[] args) {
        String path = jplenox.FindPort(0);
        check(!path.isEmpty(), "finding a key");
        System.out.println("Java: key 0 at " + path + ", version " + jplenox.GetVersion(path));

        // User memory: a text, and bytes through the transfer buffer.
        String greeting = "Grüße aus Java";
        int written = jplenox.NewWriteString(greeting, 0, WRITE_HIGH, WRITE_LOW, path);
        check(written > 0, "writing the text");
        String read = jplenox.NewReadString(0, written, READ_HIGH, READ_LOW, path);
        System.out.println("Java: wrote " + written + " bytes at 0, read back \"" + read + "\"");

        for (int pos = 0; pos < 16; ++pos) jplenox.SetBuf(pos, 0xA0 + pos);
        check(jplenox.QWriteEx(100, 16, WRITE_HIGH, WRITE_LOW, path) == 0, "writing 16 bytes");
        check(jplenox.QReadEx(100, 16, READ_HIGH, READ_LOW, path) == 0, "reading them back");
        StringBuilder bytes = new StringBuilder();
        for (int pos = 0; pos < 16; ++pos) bytes.append(String.format("%02X", jplenox.GetBuf(pos)));
        System.out.println("Java: bytes at 100: " + bytes);

        // The key's cipher: encipher on the key, decipher on the host.
        String key = "00112233445566778899AABBCCDDEEFF";
        check(jplenox.SetCal_2(key, path) == 0, "loading the cipher key");
        String hex = jplenox.EncString("a secret text", path);
        check(!hex.isEmpty(), "enciphering");
        System.out.println("Java: enciphered " + hex + ", deciphered \"" + jplenox.DecString(hex, key) + "\"");
    }
}
