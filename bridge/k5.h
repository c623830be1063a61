// The Java bridge's device class: one object, GlobalK5, reaches every key.
//
// Paths: a path of at least six characters whose sixth is a colon ("\\.\E:")
// names a key's drive and travels over SCSI pass-through; every other path
// is a HID interface path ("/dev/hidrawN"), and the empty path means the
// first key found.
//
// Layers, from the bottom:
// - the transport (OpenPath, SendReport, ReceiveReport, Hanldetransfe): one
//   exchange on a key opened for it; it takes no lock;
// - the command builders of the families (one per command, named K5:: and
//   the command): open the key and make one exchange, no lock;
// - the operations the Java methods call: they hold the device lock around
//   their whole command sequence (Locked), every piece of a multi-piece read
//   or write included. GetBufCarryData takes the lock itself; inside an
//   operation that holds it already, it runs under that operation's lock.
#pragma once

#include <cstdint>
#include <optional>

#include "device_file.h"
#include "hid_devices.h"
#include "k5_protocol.h"
#include "k5_result_codes.h"
#include "named_lock.h"

class K5 {
public:
    using Handle = k5::platform::DeviceFile;
    using DeviceLock = k5::platform::NamedLock;

    // ---- life ---------------------------------------------------------
    K5();
    virtual ~K5();
    K5(const K5&) = delete;
    K5& operator=(const K5&) = delete;

    // Finds what the HID layer needs of the system: the interface list
    // (SetupApiModule) and then the HID driver (HidModule); on the first
    // that is missing it says so once on standard error and gives 0.
    int LoadLibraries();

    // 1 when both parts of the HID layer were found. Without them no HID
    // call is made: listing finds no key and HID exchanges fail; the drive
    // transport needs neither.
    int LibrariesLoaded = 0;
    bool SetupApiModule = false;  // the HID interface list (the hidraw class in sysfs)
    bool HidModule = false;       // the hidraw driver

    // ---- paths ----------------------------------------------------------
    // Room the Java methods give a path, its NUL included.
    static constexpr int kPathBufferSize = 260;
    // A key's drive: at least six characters, the sixth a colon. Null is none.
    static bool IsUDiskPath(const char* path);

    // ---- transport (no lock) -------------------------------------------
    // Writes the index-th key's path (from 0, in interface-list order) into
    // path (260 bytes); counter ends as the number of keys passed over.
    int EnumHidKeys(int index, int* counter, char* path) const;
    // The key (or drive) opened for reading and writing; the empty path is
    // the first key. An invalid handle when that fails, or for a null path.
    Handle OpenPath(const char* path) const;
    // Feature report 2 of the key's own report length: byte 0 the report id,
    // request bytes 1..reqlen after it, the rest zero.
    k5::platform::ReportTransfer SendReport(const Handle& handle, const unsigned char* req, int reqlen) const;
    // Feature report 1 of the key's own report length; ans gets anslen bytes
    // (at most one report buffer) from the report id position on.
    k5::platform::ReportTransfer ReceiveReport(const Handle& handle, unsigned char* ans, int anslen) const;
    // One exchange on an opened key: reqlen request bytes after byte 0 out,
    // anslen answer bytes in; 0, ErrSend or ErrReceive. Closes the handle.
    // On a drive path it is ScsiTransfer of reqlen + 1 bytes, byte 0 too
    // (where HID has the report id; builders leave it 0), and any failure is
    // ErrSend.
    int Hanldetransfe(Handle handle, const unsigned char* req, int reqlen, unsigned char* ans, int anslen,
                      const char* path) const;
    // Opens, exchanges, and gives the status word in ans bytes 0-1 (0 when
    // anslen < 2), or the failure: ErrOpen, ErrSend, ErrReceive.
    int HanldetransferEx(const unsigned char* req, int reqlen, unsigned char* ans, int anslen,
                         const char* path) const;
    // What a command builder makes: the key opened, then one Hanldetransfe;
    // ErrOpen when it cannot be opened.
    int OpenAndTransfer(const unsigned char* req, int reqlen, unsigned char* ans, int anslen, const char* path) const;
    // The command-and-data exchange, under the lock: the low byte of cmd and
    // srclen payload bytes out (at most 254), the status word back and its
    // data into dst (dstlen bytes; past 254 zeros) whatever the result.
    int GetBufCarryData(int cmd, const unsigned char* src, int srclen, unsigned char* dst, int dstlen,
                        const char* path) const;
    int GetBufNoCarry(int cmd, unsigned char* dst, int dstlen, const char* path) const;
    // The piece length of the multi-piece operations: the key's feature
    // report length less 5 (252 for a key). No lock; ErrSend for a path
    // without HID capabilities, a drive's included.
    int GetTrashBufLen(const char* path, int* len) const;

    // The exchange with a key's drive: one vendor send of the L request
    // bytes from byte 0 (when L > 1), then one vendor receive of anslen
    // bytes into ans from byte 0 (when anslen > 0). False when a step fails
    // or ends with a SCSI status other than good; a failed send skips the
    // receive.
    bool ScsiTransfer(const Handle& handle, const unsigned char* req, int L, unsigned char* ans, int anslen) const;

    // ---- discovery ------------------------------------------------------
    // Under the lock: the index-th key's path (260 bytes), else ErrOpen and
    // the empty text.
    int FindPort(int index, char* path) const;

    // ---- key drives -----------------------------------------------------
    // A drive text is the letter and a colon ("E:"), at most 19 characters.
    // 0 when the drive answers INQUIRY with a key drive's identity, else
    // ErrUDisk.
    int IsKeyDrive(const char* drive) const;
    // The index-th key drive (the low 16 bits of index, signed), visiting the
    // drives from the last letter to the first and passing over A and B,
    // CD-ROM, remote and unknown drives, and every drive whose volume is not
    // 344 or 86 clusters of one sector or that is no key drive: 0 with its
    // volume path ("\.\E:") in path (at least 8 bytes), else ErrOpen and the
    // empty text. No lock; FindU is the same under the lock.
    int ScanKeyDrives(int index, char* path) const;
    int FindU(int index, char* path) const;
    // flag = 1 when the drive's MODE SENSE(6) header has exactly 0x80 as its
    // device-specific byte (write protected), else 0; ErrUDisk, flag
    // untouched, when the drive cannot be opened or asked. No lock;
    // IsUReadOnly is the same under the lock.
    int ReadWriteProtect(int* flag, const char* drive) const;
    int IsUReadOnly(int* flag, const char* drive) const;

    // ---- the lock -------------------------------------------------------
    // The session-wide lock "ex_sim" that vexlan takes too; empty when it
    // cannot be had.
    static std::optional<DeviceLock> AcquireDeviceLock();
    // Runs steps() under the lock and gives its result; ErrOpen, before any
    // step, when the lock cannot be had. The lock file excludes every other
    // holder, this process's other threads included, so a Locked inside a
    // Locked of the same thread would wait for itself for ever: it runs its
    // steps under the lock already held instead.
    template <typename Steps>
    static int Locked(Steps&& steps) {
        if (LockHeldByThisThread) return steps();
        auto lock = AcquireDeviceLock();
        if (!lock) return ErrOpen;
        LockHeldByThisThread = true;
        const struct Held {
            ~Held() { LockHeldByThisThread = false; }
        } held;
        return steps();
    }

    // ---- host conversions ----------------------------------------------
    // Hex input is read case-insensitively and a byte that is no hex digit
    // counts as the digit 0; hex output is upper case. No null text is
    // tested: every caller hands over a text. They reach no key and hold no
    // state, so they are static and serve the SM2 module without a device
    // object.

    // The number of the text's last 8 hex digits (0 for the empty text).
    static std::uint32_t HexToInt(const char* text);
    // The 8 password bytes of two halves: each half's number, big-endian.
    static void myconvert(const char* high, const char* low, unsigned char* out);
    // One byte per digit pair; an odd last digit becomes one more byte of
    // its own value, so out needs ceil(strlen / 2) bytes.
    static void HexStringToByteArray(const char* hex, unsigned char* out);
    // As HexStringToByteArray over at most the first 32 characters: at most
    // 16 bytes.
    static void HexStringToByteArrayEx(const char* hex, unsigned char* out);
    // One byte per digit pair; an odd last digit is ignored.
    static void SwitchChar2Byte(const char* hex, unsigned char* out);
    // Clears 64 bytes of out, then writes 2 * len digits and a NUL, so out
    // needs max(64, 2 * len + 1) bytes.
    static void SwitchByte2Char(char* out, const unsigned char* in, int len);
    // 2 * len digits and a NUL; len <= 0 leaves out untouched.
    static void ByteArrayToHexString(const unsigned char* in, char* out, int len);
    // A password half as 8 lower-case hex digits and a NUL (9 bytes).
    static void MakePasswordText(const char* text, char* out);

    // ---- operation families ---------------------------------------------
    // Each family declares its members in k5_<family>_members.h, which is
    // included here (sorted), and defines them in k5_<family>.cpp.
#include "k5_cipher_members.h"
#include "k5_identity_members.h"
#include "k5_key_session_members.h"
#include "k5_program_members.h"
#include "k5_register_members.h"
#include "k5_sm2_members.h"
#include "k5_tea_members.h"
#include "k5_user_memory_members.h"

private:
    inline static thread_local bool LockHeldByThisThread = false;

    // The report length the key's capabilities give, when it fits a report
    // buffer; empty without the HID layer, capabilities or feature reports.
    std::optional<int> FeatureReportLength(const Handle& handle) const;
};

// The one device object of the library, built when the library is loaded.
extern K5 GlobalK5;
