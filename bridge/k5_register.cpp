// The key's 4-byte data register: the read and the four writes, their value
// forms, and the operations, each under the lock.
#include "k5.h"
#include "little_endian.h"

namespace {

constexpr int kRegisterLength = 4;

}  // namespace

// ---- command builders ---------------------------------------------------------

int K5::CmdRegisterRead(std::uint8_t* b0, std::uint8_t* b1, std::uint8_t* b2, std::uint8_t* b3,
                        const char* path) const {
    // Nothing of the request is sent; the drive transport still wants bytes.
    const unsigned char request[1] = {};
    std::uint8_t answer[kRegisterLength] = {};
    // A request length of 0 makes Hanldetransfe skip the send on the HID path and go straight to
    // fetching the report. The ScsiTransfer path is given 0 + 1 bytes, which is the one byte the
    // request array holds.
    const int result = OpenAndTransfer(request, 0, answer, kRegisterLength, path);
    if (result != ErrNone) return result;
    *b0 = answer[0];
    *b1 = answer[1];
    *b2 = answer[2];
    *b3 = answer[3];
    // The outputs are assigned only after a successful transfer, so a failed read leaves the
    // caller's bytes as they were. ReadDword relies on this to deliver 0.
    return ErrNone;
}

// All four writes end here and differ only in cmd. The byte pointers are dereferenced
// unconditionally, so none may be null.
int K5::RegisterWrite(std::uint8_t cmd, const std::uint8_t* b0, const std::uint8_t* b1, const std::uint8_t* b2,
                      const std::uint8_t* b3, const char* path) const {
    // Byte 0 is a placeholder: SendReport puts the report id there and copies from request + 1.
    // The length passed on therefore counts from the command code, 1 + 4 = 5 for an array of 6.
    const unsigned char request[2 + kRegisterLength] = {0, cmd, *b0, *b1, *b2, *b3};
    // With no answer asked for, ErrNone means only that the send did not fail outright; a send
    // that timed out on the HID path counts as done too.
    return OpenAndTransfer(request, 1 + kRegisterLength, nullptr, 0, path);
}

int K5::CmdRegisterWrite(const std::uint8_t* b0, const std::uint8_t* b1, const std::uint8_t* b2,
                         const std::uint8_t* b3, const char* path) const {
    // The leading :: picks the global command code; without it the name would mean this member
    // function.
    return RegisterWrite(::CmdRegisterWrite, b0, b1, b2, b3, path);
}

int K5::CmdRegisterWrite2(const std::uint8_t* b0, const std::uint8_t* b1, const std::uint8_t* b2,
                          const std::uint8_t* b3, const char* path) const {
    return RegisterWrite(::CmdRegisterWrite2, b0, b1, b2, b3, path);
}

int K5::CmdRegisterWriteNew(const std::uint8_t* b0, const std::uint8_t* b1, const std::uint8_t* b2,
                            const std::uint8_t* b3, const char* path) const {
    return RegisterWrite(::CmdRegisterWriteNew, b0, b1, b2, b3, path);
}

int K5::CmdRegisterWrite2New(const std::uint8_t* b0, const std::uint8_t* b1, const std::uint8_t* b2,
                             const std::uint8_t* b3, const char* path) const {
    return RegisterWrite(::CmdRegisterWrite2New, b0, b1, b2, b3, path);
}

// ---- value forms --------------------------------------------------------------

int K5::ReadDword(std::uint32_t* value, const char* path) const {
    std::uint8_t bytes[kRegisterLength] = {};
    const int result = CmdRegisterRead(&bytes[0], &bytes[1], &bytes[2], &bytes[3], path);
    *value = k5::common::LoadLittleEndian32(bytes);
    return result;
}

int K5::WriteValue(std::uint8_t cmd, const std::int32_t* value, const char* path) const {
    std::uint8_t bytes[kRegisterLength] = {};
    k5::common::StoreLittleEndian32(static_cast<std::uint32_t>(*value), bytes);
    return RegisterWrite(cmd, &bytes[0], &bytes[1], &bytes[2], &bytes[3], path);
}

int K5::WriteDword(const std::int32_t* value, const char* path) const {
    return WriteValue(::CmdRegisterWrite, value, path);
}

int K5::WriteDword_2(const std::int32_t* value, const char* path) const {
    return WriteValue(::CmdRegisterWrite2, value, path);
}

int K5::WriteDword_New(const std::int32_t* value, const char* path) const {
    return WriteValue(::CmdRegisterWriteNew, value, path);
}

int K5::WriteDword_2_New(const std::int32_t* value, const char* path) const {
    return WriteValue(::CmdRegisterWrite2New, value, path);
}

// ---- operations ---------------------------------------------------------------

int K5::sRead(std::uint32_t* value, const char* path) const {
    return Locked([&] { return ReadDword(value, path); });
}

int K5::sWrite(int value, const char* path) const {
    return Locked([&] { return WriteDword(&value, path); });
}

int K5::sWrite_2(int value, const char* path) const {
    return Locked([&] { return WriteDword_2(&value, path); });
}

// Two separate exchanges, each opening the key anew, run under one hold of the lock, so no other
// holder of it can change the register between the write and the read back.
int K5::WriteThenRead(std::uint8_t cmd, int value, std::uint32_t* result, const char* path) const {
    return Locked([&] {
        const int written = WriteValue(cmd, &value, path);
        // Leaving here keeps result untouched, while a read that fails after a good write sets it
        // to 0; callers must test the return code before using result.
        if (written != ErrNone) return written;
        return ReadDword(result, path);
    });
}

int K5::sWriteEx(int value, std::uint32_t* result, const char* path) const {
    return WriteThenRead(::CmdRegisterWrite, value, result, path);
}

int K5::sWrite_2Ex(int value, std::uint32_t* result, const char* path) const {
    return WriteThenRead(::CmdRegisterWrite2, value, result, path);
}

int K5::sWriteEx_New(int value, std::uint32_t* result, const char* path) const {
    return WriteThenRead(::CmdRegisterWriteNew, value, result, path);
}

int K5::sWrite_2Ex_New(int value, std::uint32_t* result, const char* path) const {
    return WriteThenRead(::CmdRegisterWrite2New, value, result, path);
}
