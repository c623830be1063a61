package com.vantoria;

/**
 * The K5 key kit for Java: every method is a native method of
 * libJplenox_64.so, which is loaded from java.library.path when the class is
 * first used.
 *
 * <p>Results: a method that returns an int code gives 0 or a negative result
 * code; every other method leaves its code for {@link #get_LastError}. The
 * process-wide values (the last result, the 512-byte transfer buffer, the two
 * cipher blocks and the generated key texts) are shared by all threads, and
 * the last store wins. A null argument or a length that does not fit its array
 * leaves -20 in the last result. No method throws.
 *
 * <p>A device path is the text {@link #FindPort} or {@link #FindU} gives; the
 * empty String selects the first key found.
 */
public final class jplenox {
    static {
        System.loadLibrary("Jplenox_64");
    }

    private jplenox() {}

    // ---- the process-wide values -------------------------------------------
    public static native long get_LastError();
    public static native int SetBuf(int pos, int value);
    public static native int GetBuf(int pos);
    public static native int SetEncBuf(int pos, int value);
    public static native int GetEncBuf(int pos);
    public static native String get_GenPriKey();
    public static native String get_GenPubKeyX();
    public static native String get_GenPubKeyY();
    public static native int CloseUsbHandle();

    // ---- discovery and key drives ------------------------------------------
    public static native String FindPort(int index);
    public static native String FindK5(int index, String password_hex);
    /** The index-th key drive's volume path ("\\.\E:"), a device path; "" when there is none. */
    public static native String FindU(int index);
    /** Takes the drive text alone ("E:"): the last two characters of what {@link #FindU} gives. */
    public static native boolean IsUReadOnly(String drive);

    // ---- identity, settings and register -----------------------------------
    public static native int GetVersion(String path);
    public static native int GetVersionEx(String path);
    public static native int GetID_1(String path);
    public static native int GetID_2(String path);
    public static native int GetFuncVer(String path);
    public static native String GetChipID(String path);
    public static native String GetProduceDate(String path);
    public static native int ReSet(String path);
    public static native int SetID(String id_hex, String path);
    public static native int SetHidOnly(boolean hid_only, String path);
    public static native int SetUReadOnly(String path);
    public static native long sRead(String path);
    public static native int sWrite(int value, String path);
    public static native int sWrite_2(int value, String path);
    public static native int sWriteEx(int value, String path);
    public static native int sWrite_2Ex(int value, String path);
    public static native int sWriteEx_New(int value, String path);
    public static native int sWrite_2Ex_New(int value, String path);

    // ---- user memory, its passwords and the calculation area ---------------
    public static native int QRead(int addr, String pw_high, String pw_low, String path);
    public static native int QWrite(int value, int addr, String pw_high, String pw_low, String path);
    public static native int QReadEx(int addr, int len, String pw_high, String pw_low, String path);
    public static native int QWriteEx(int addr, int len, String pw_high, String pw_low, String path);
    public static native String NewReadString(int addr, int len, String pw_high, String pw_low, String path);
    public static native String QReadString(int addr, int len, String pw_high, String pw_low, String path);
    public static native int NewWriteString(String text, int addr, String pw_high, String pw_low, String path);
    public static native int QWriteString(String text, int addr, String pw_high, String pw_low, String path);
    public static native int SetReadPassword(
            String pw_high, String pw_low, String new_high, String new_low, String path);
    public static native int SetWritePassword(
            String pw_high, String pw_low, String new_high, String new_low, String path);
    public static native int SetCal(String pw_high, String pw_low, String new_high, String new_low, String path);

    // ---- device cipher and host TEA ----------------------------------------
    public static native int SetCal_2(String key_hex, String path);
    public static native int SetCal_New(String key_hex, String path);
    public static native int Cal(String path);
    public static native int Cal_New(String path);
    public static native String EncString(String text, String path);
    public static native String EncString_New(String text, String path);
    public static native String DecString(String hex, String key_hex);

    // ---- device SM2 --------------------------------------------------------
    public static native int StarGenKeyPair(String path);
    public static native int Set_SM2_KeyPair(String priv_hex, String x_hex, String y_hex, String user_id, String path);
    public static native String GetPubKeyX(String path);
    public static native String GetPubKeyY(String path);
    public static native String GetSm2UserName(String path);
    public static native String SM2_EncString(String text, String path);
    public static native String SM2_DecString(String hex, String pin, String path);
    public static native int QvSetPin(String old_pin, String new_pin, String path);
    public static native String QvSign(String message, String pin, String path);
    public static native boolean QvVerfiy(
            String user_id, String message, String x_hex, String y_hex, String signature_hex, String path);

    // ---- programs, key open and close, guarded storage ---------------------
    public static native int DownLoadData(boolean flag, byte[] data, int len, String path);
    public static native int DownLoadBinFile(boolean flag, String file, String path);
    public static native String EncBinFile(String in_file, String key_text);
    public static native int RunFuntion(String name, String path);
    public static native int ContinuRun(String path);
    public static native int SetVar(byte[] data, int addr, int count, String path);
    public static native byte[] GetVar(int addr, int len, String path);
    public static native int SetApiParam(byte[] data, int len, String path);
    public static native byte[] GetApiParam(int len, String path);
    public static native String SetDownLodKey(String old_key, String new_key, String path);
    public static native int OpenKey(String password_hex, String path);
    public static native int CloseKey(String path);
    public static native int WriteEprom(byte[] data, int addr, int count, String pw_high, String pw_low, String path);
    public static native byte[] ReadEprom(int addr, int len, String pw_high, String pw_low, String path);
    public static native int NewSetReadPassword(String high1, String low1, String high2, String low2, String path);
    public static native int NewSetWritePassword(String high1, String low1, String high2, String low2, String path);
}
