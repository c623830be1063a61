// The key's 4-byte data register: four write codes of one layout, and a read
// that sends no request at all and only fetches the answer report. A value
// crosses the register little-endian.
#include "little_endian.h"
#include "plain_request.h"

namespace k5 {
namespace {

constexpr int kRegisterSize = 4;

// The writer behind the four raw write exports.
int Sub_Write(unsigned char command, const unsigned char* b0, const unsigned char* b1, const unsigned char* b2,
              const unsigned char* b3, const char* path) {
    if (b0 == nullptr || b1 == nullptr || b2 == nullptr || b3 == nullptr || path == nullptr) return ErrArgument;
    // Nothing comes back from a write: no answer report is fetched.
    return PlainRequest(command).Add(*b0).Add(*b1).Add(*b2).Add(*b3).Exchange(nullptr, 0, path);
}

using RegisterBytes = unsigned char[kRegisterSize];

using RawWrite = int (*)(const unsigned char*, const unsigned char*, const unsigned char*, const unsigned char*,
                         const char*);

int WriteValue(RawWrite write, const int32_t* value, const char* path) {
    if (value == nullptr || path == nullptr) return ErrArgument;
    RegisterBytes bytes;
    common::StoreLittleEndian32(static_cast<uint32_t>(*value), bytes);
    return write(&bytes[0], &bytes[1], &bytes[2], &bytes[3], path);
}

using DwordWrite = int (*)(const int32_t*, const char*);

// Two exchanges, each under its own lock: another caller's may come between.
int WriteThenRead(DwordWrite write, int32_t value, int32_t* result, const char* path) {
    if (path == nullptr) return ErrArgument;
    if (int written = write(&value, path); written != ErrNone) return written;
    return ReadDword(result, path);
}

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API int NT_Read(unsigned char* b0, unsigned char* b1, unsigned char* b2, unsigned char* b3,
                       const char* path) {
    using namespace k5;
    if (b0 == nullptr || b1 == nullptr || b2 == nullptr || b3 == nullptr || path == nullptr) return ErrArgument;
    // No request: the get alone is the register read.
    unsigned char answer[kRegisterSize] = {};
    if (int result = Hanldetransfe(path, nullptr, 0, answer, kRegisterSize, ReportSize); result != ErrNone) {
        return result;
    }
    *b0 = answer[0];
    *b1 = answer[1];
    *b2 = answer[2];
    *b3 = answer[3];
    return ErrNone;
}

VEXLAN_API int NT_Write(const unsigned char* b0, const unsigned char* b1, const unsigned char* b2,
                        const unsigned char* b3, const char* path) {
    return k5::Sub_Write(CmdRegisterWrite, b0, b1, b2, b3, path);
}

VEXLAN_API int NT_Write_2(const unsigned char* b0, const unsigned char* b1, const unsigned char* b2,
                          const unsigned char* b3, const char* path) {
    return k5::Sub_Write(CmdRegisterWrite2, b0, b1, b2, b3, path);
}

VEXLAN_API int NT_Write_New(const unsigned char* b0, const unsigned char* b1, const unsigned char* b2,
                            const unsigned char* b3, const char* path) {
    return k5::Sub_Write(CmdRegisterWriteNew, b0, b1, b2, b3, path);
}

VEXLAN_API int NT_Write_2_New(const unsigned char* b0, const unsigned char* b1, const unsigned char* b2,
                              const unsigned char* b3, const char* path) {
    return k5::Sub_Write(CmdRegisterWrite2New, b0, b1, b2, b3, path);
}

VEXLAN_API int ReadDword(int32_t* value, const char* path) {
    using namespace k5;
    if (value == nullptr || path == nullptr) return ErrArgument;
    RegisterBytes bytes = {};
    if (int result = NT_Read(&bytes[0], &bytes[1], &bytes[2], &bytes[3], path); result != ErrNone) return result;
    *value = static_cast<int32_t>(common::LoadLittleEndian32(bytes));
    return ErrNone;
}

VEXLAN_API int sRead(int32_t* value, const char* path) { return ReadDword(value, path); }

VEXLAN_API int WriteDword(const int32_t* value, const char* path) { return k5::WriteValue(NT_Write, value, path); }

VEXLAN_API int WriteDword_2(const int32_t* value, const char* path) {
    return k5::WriteValue(NT_Write_2, value, path);
}

VEXLAN_API int sWrite(int32_t value, const char* path) { return WriteDword(&value, path); }

VEXLAN_API int sWrite_2(int32_t value, const char* path) { return WriteDword_2(&value, path); }

VEXLAN_API int sWriteEx(int32_t value, int32_t* result, const char* path) {
    return k5::WriteThenRead(WriteDword, value, result, path);
}

VEXLAN_API int sWrite_2Ex(int32_t value, int32_t* result, const char* path) {
    return k5::WriteThenRead(WriteDword_2, value, result, path);
}

}  // extern "C"
