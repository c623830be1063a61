// User memory: single byte and block requests, the password-pair forms that
// split a range into pieces, and the two password changes.
#include "user_memory.h"

#include <algorithm>

namespace k5 {
namespace {

// Highest address Write and Q_Write accept. The pair forms stop earlier, at kLastUserByte, which
// keeps them off the password slots.
constexpr int kLastMemoryByte = 511;
constexpr int kMemorySize = kLastMemoryByte + 1;
// With the status byte in front, 255 data bytes make an answer of 256, which still fits the
// report-sized buffer in Q_Read.
constexpr int kLargestBlockCount = 255;
constexpr int kReadPasswordSlot = 496;
// The last eight bytes of memory, 504 to 511.
constexpr int kWritePasswordSlot = 504;
constexpr int kReadPiece = 16;

// Command and refusal details for block writes are fixed here once; Q_Write adds only address,
// data and password.
constexpr GuardedWrite kWriteBlock{CmdWriteBlock, 3};

// The byte commands name their address by a bank byte, which also tells the
// direction, and the address's low byte within that half of the memory.
struct ByteBanks {
    unsigned char first_half;
    unsigned char second_half;
};
// Address 300 lies in the second half, so a read sends bank 0xA0 and low byte 44; a write to it
// sends 0x60 and 44.
constexpr ByteBanks kReadBanks{0x80, 0xA0};
constexpr ByteBanks kWriteBanks{0x40, 0x60};
// Nine bytes are copied from the caller's password, so the buffers given to Read and Write must be
// at least that long.
constexpr int kBytePasswordLength = 9;
// Code, bank, low address byte, value and nine password bytes: 4 + 9 = 13, counted from request
// byte 1.
constexpr int kByteRequestLength = 13;
constexpr int kByteAnswerLength = 2;
constexpr unsigned char kReadByteMarker = 0x53;
constexpr unsigned char kWriteByteDone = 1;

// Reports only whether the transfer worked. Judging the answer is left to the caller, because
// reads and writes are confirmed by different answer bytes.
int ExchangeByte(unsigned char command, ByteBanks banks, int address, unsigned char value,
                 const unsigned char* password, unsigned char* answer, const char* path) {
    RequestReport request{};
    request[1] = command;
    // The bank carries the ninth address bit that the low byte cannot hold, so callers must have
    // limited the address to 0 to 511.
    request[2] = address < 256 ? banks.first_half : banks.second_half;
    request[3] = static_cast<unsigned char>(address & 0xFF);
    request[4] = value;
    std::copy_n(password, kBytePasswordLength, request.begin() + 5);
    return Hanldetransfe(path, request.data(), kByteRequestLength, answer, kByteAnswerLength, ReportSize);
}

bool LengthFitsOneRequest(int length, int largest) { return length >= 0 && length <= largest; }

// The pair forms keep to the user area.
bool InUserArea(int address, int length) { return address >= 0 && address + length - 1 <= kLastUserByte; }

// A password change is an ordinary block write of the new password into its slot, with the current
// pair sent as that write's password. It uses Q_Write because the slots lie beyond the range
// QWriteEx admits.
int SetPassword(int slot, const char* pw_high, const char* pw_low, const char* new_high, const char* new_low,
                const char* path) {
    PasswordBytes password = PasswordFromPair(pw_high, pw_low);
    PasswordBytes replacement = PasswordFromPair(new_high, new_low);
    return Q_Write(replacement.data(), static_cast<int16_t>(slot), kPasswordLength, password.data(), path);
}

}  // namespace

// Reads 16 bytes at a time: 40 bytes become requests of 16, 16 and 8. The first failure is
// returned with the earlier pieces already in out. A length of zero makes no exchange and
// succeeds, so out is not even tested then.
int ReadInPieces(unsigned char* out, int address, int length, const PasswordBytes& password, const char* path) {
    for (int done = 0; done < length; done += kReadPiece) {
        int piece = std::min(kReadPiece, length - done);
        int result = Q_Read(out + done, static_cast<int16_t>(address + done),
                            static_cast<int16_t>(piece), password.data(), path);
        if (result != ErrNone) return result;
    }
    return ErrNone;
}

// Only the first piece has a size of its own, letting the caller choose the alignment. Nothing is
// rolled back: when a piece fails, those before it are already in the key's memory.
int WriteInPieces(const unsigned char* in, int address, int length, int first_piece,
                  const PasswordBytes& password, const char* path) {
    // The order in the step matters: done must grow by the piece just sent before piece is reset
    // to full size.
    for (int done = 0, piece = first_piece; done < length; done += piece, piece = kWritePiece) {
        // Trims the last piece, and also a first piece longer than the whole range.
        piece = std::min(piece, length - done);
        int result = Q_Write(in + done, static_cast<int16_t>(address + done),
                             static_cast<int16_t>(piece), password.data(), path);
        if (result != ErrNone) return result;
    }
    return ErrNone;
}

}  // namespace k5

extern "C" {

VEXLAN_API int Read(unsigned char* value, int16_t address, const unsigned char* password, const char* path) {
    using namespace k5;
    if (value == nullptr || password == nullptr || path == nullptr) return ErrArgument;
    // Reading single bytes stops at the user area, while Write reaches byte 511 and so the
    // password slots too.
    if (address < 0 || address > kLastUserByte) return ErrAddressRange;
    unsigned char answer[kByteAnswerLength] = {};
    int result = ExchangeByte(CmdReadByte, kReadBanks, address, 0, password, answer, path);
    if (result != ErrNone) return result;
    // Tested before value is stored, so a refused read leaves the caller's byte as it was.
    if (answer[0] != kReadByteMarker) return ErrReadRefused;
    *value = answer[1];
    return ErrNone;
}

VEXLAN_API int Write(unsigned char value, int16_t address, const unsigned char* password, const char* path) {
    using namespace k5;
    if (password == nullptr || path == nullptr) return ErrArgument;
    if (address < 0 || address > kLastMemoryByte) return ErrAddressRange;
    unsigned char answer[kByteAnswerLength] = {};
    int result = ExchangeByte(CmdWriteByte, kWriteBanks, address, value, password, answer, path);
    if (result != ErrNone) return result;
    // The verdict is answer byte 1; byte 0, where a read has its marker, plays no part here.
    return answer[1] == kWriteByteDone ? ErrNone : ErrWriteRefused;
}

VEXLAN_API int Q_Read(unsigned char* out, int16_t address, int16_t length, const unsigned char* password,
                      const char* path) {
    using namespace k5;
    if (out == nullptr || password == nullptr || path == nullptr) return ErrArgument;
    if (address < 0 || address > kLastUserByte) return ErrAddressRange;
    // Zero is accepted and still costs an exchange, which then tells only whether the key answers
    // with a zero status.
    if (!LengthFitsOneRequest(length, kLargestBlockCount)) return ErrLengthRange;
    // A read may run on into the password slots, but not onto the last byte.
    if (address + length > kLastMemoryByte) return ErrAddressRange;
    RequestReport request = BlockRequest(CmdReadBlock, address, length, password);
    unsigned char answer[ReportSize] = {};
    // One byte more than the data, for the status that precedes it.
    int result = Hanldetransfe(path, request.data(), kBlockRequestLength, answer, length + 1, ReportSize);
    if (result != ErrNone) return result;
    // Here zero means success, unlike the byte read, which answers with a nonzero marker.
    if (answer[0] != 0) return ErrReadRefused;
    std::copy_n(answer + 1, length, out);
    return ErrNone;
}

VEXLAN_API int Q_Write(const unsigned char* in, int16_t address, int16_t length, const unsigned char* password,
                       const char* path) {
    using namespace k5;
    if (in == nullptr || password == nullptr || path == nullptr) return ErrArgument;
    // A count the length byte could carry but the report could not is refused
    // rather than sent cut.
    if (!LengthFitsOneRequest(length, kLargestBlockData)) return ErrLengthRange;
    // The end is exclusive, so a sum of 512 is allowed: eight bytes at 504 just fit, nine do not.
    // Both operands are widened to int, so the sum cannot wrap.
    if (address < 0 || address + length > kMemorySize) return ErrAddressRange;
    return SendGuardedWrite(kWriteBlock, address, {in, static_cast<std::size_t>(length)}, password, path);
}

VEXLAN_API int QRead(unsigned char* value, int16_t address, const char* pw_high, const char* pw_low,
                     const char* path) {
    using namespace k5;
    // Only the upper bound is tested here; a negative address or a null pointer is refused by
    // Q_Read.
    if (address > kLastUserByte) return ErrAddressRange;
    PasswordBytes password = PasswordFromPair(pw_high, pw_low);
    return Q_Read(value, address, 1, password.data(), path);
}

VEXLAN_API int QWrite(unsigned char value, int16_t address, const char* pw_high, const char* pw_low,
                      const char* path) {
    using namespace k5;
    // Tighter than Q_Write's own limit, so that this form cannot change a byte of the password
    // slots.
    if (address > kLastUserByte) return ErrAddressRange;
    PasswordBytes password = PasswordFromPair(pw_high, pw_low);
    return Q_Write(&value, address, 1, password.data(), path);
}

VEXLAN_API int QReadEx(unsigned char* out, int16_t address, int16_t length, const char* pw_high,
                       const char* pw_low, const char* path) {
    using namespace k5;
    // The whole range is tested before the first request, so a range that runs too far is refused
    // without a partial read. Six bytes at 490 end at 495 and pass.
    if (!InUserArea(address, length)) return ErrAddressRange;
    return ReadInPieces(out, address, length, PasswordFromPair(pw_high, pw_low), path);
}

VEXLAN_API int QWriteEx(const unsigned char* in, int16_t address, int16_t length, const char* pw_high,
                        const char* pw_low, const char* path) {
    using namespace k5;
    if (!InUserArea(address, length)) return ErrAddressRange;
    // Pieces never cross a multiple of 8 in memory.
    int first_piece = kWritePiece - address % kWritePiece;
    return WriteInPieces(in, address, length, first_piece, PasswordFromPair(pw_high, pw_low), path);
}

VEXLAN_API int SetReadPassword(const char* pw_high, const char* pw_low, const char* new_high, const char* new_low,
                               const char* path) {
    return k5::SetPassword(k5::kReadPasswordSlot, pw_high, pw_low, new_high, new_low, path);
}

VEXLAN_API int SetWritePassword(const char* pw_high, const char* pw_low, const char* new_high,
                                const char* new_low, const char* path) {
    return k5::SetPassword(k5::kWritePasswordSlot, pw_high, pw_low, new_high, new_low, path);
}

}  // extern "C"
