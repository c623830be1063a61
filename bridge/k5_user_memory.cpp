// User memory, its texts and passwords, and the calculation area: the byte
// and block builders, and the operations, which hold the lock from their
// first piece to their last.
#include <algorithm>
#include <cstring>

#include "k5.h"
#include "k5_pieces.h"

namespace {

// First address past the user area. Byte reads must start below it, and a range may end exactly on
// it: 488 with length 8 gives 496 and is accepted. The two password slots follow directly.
constexpr int kUserAreaSize = 496;
// Inclusive, unlike the size above. It covers both password slots, so the write builders can reach
// 496 to 511 while the ranged operations stop at 495.
constexpr int kLastMemoryByte = 511;
constexpr int kLastCalAreaByte = 2047;
// The last byte a text may reach is one before the user area's last.
constexpr int kTextEnd = 495;
constexpr int kReadPasswordSlot = 496;
constexpr int kWritePasswordSlot = 504;
constexpr int kCalValueAddress = 2024;

constexpr int kPasswordLength = 8;
// A block's length travels in the single request byte 4, so 255 is the most a request can state.
constexpr int kLargestBlock = 255;
constexpr int kLargestCalWrite = 8;

// Every request here: the command, the address in bytes 2-3, a count or a
// value in byte 4, the password in 5-12, block data from 13.
constexpr int kRequestHead = 13;
constexpr int kPasswordByte = 5;
// Room for the longest block request or answer.
constexpr int kBlockBufferSize = kRequestHead + kLargestBlock;

constexpr unsigned char kReadByteMarker = 0x53;
constexpr unsigned char kWriteByteDone = 0x01;

// The byte commands' bank byte names the direction and the memory's half.
struct Banks {
    unsigned char first_half;
    unsigned char second_half;
};
// The half changes at address 256. A write to 300 takes bank 0x60 with low byte 44, and a read of
// 44 takes bank 0x80 with the same low byte.
constexpr Banks kReadBanks{0x80, 0xA0};
constexpr Banks kWriteBanks{0x40, 0x60};

// A byte request: bank byte and low byte, then the value byte; the last
// byte of the password field stays 0.
void ByteRequest(unsigned char* request, unsigned char cmd, unsigned address, Banks banks, unsigned char value,
                 const unsigned char* password) {
    request[1] = cmd;
    request[2] = address < 256 ? banks.first_half : banks.second_half;
    request[3] = static_cast<unsigned char>(address % 256);
    request[4] = value;
    std::memcpy(request + kPasswordByte, password, kPasswordLength);
}

// A block request: mode byte (twice the address's high byte) and low byte.
void BlockRequest(unsigned char* request, unsigned char cmd, int address, int length,
                  const unsigned char* password) {
    request[1] = cmd;
    // Address 300 gives mode 2 and low byte 44. Address 2024 in the calculation area gives mode 14
    // and low byte 232, since 2024 is 7 * 256 + 232.
    request[2] = static_cast<unsigned char>(2 * (address / 256));
    request[3] = static_cast<unsigned char>(address % 256);
    // The callers have already limited the length to 0 to 255, so the cast loses nothing.
    request[4] = static_cast<unsigned char>(length);
    std::memcpy(request + kPasswordByte, password, kPasswordLength);
}

}  // namespace

// ---- command builders ---------------------------------------------------------

int K5::CmdReadByte(unsigned char* value, std::int16_t address, const unsigned char* password,
                    const char* path) const {
    Handle handle = OpenPath(path);
    if (!handle.valid()) return ErrOpen;
    // Taken as unsigned, a negative address becomes a large one (-1 is 65535), so the single
    // comparison below refuses both ends.
    const auto at = static_cast<std::uint16_t>(address);
    if (at >= kUserAreaSize) return ErrAddressRange;
    unsigned char request[kRequestHead + 1] = {};
    ByteRequest(request, ::CmdReadByte, at, kReadBanks, 0, password);
    unsigned char answer[2] = {};
    // The handle is moved into the transfer, so this function must not use it afterwards. On the
    // earlier returns it is still owned here.
    const int result = Hanldetransfe(std::move(handle), request, kRequestHead, answer, 2, path);
    if (result != ErrNone) return result;
    // The first answer byte says whether the read was accepted and the second is the data. The
    // caller's value is set only after both tests pass.
    if (answer[0] != kReadByteMarker) return ErrReadRefused;
    *value = answer[1];
    return ErrNone;
}

int K5::CmdWriteByte(unsigned char value, std::int16_t address, const unsigned char* password,
                     const char* path) const {
    Handle handle = OpenPath(path);
    if (!handle.valid()) return ErrOpen;
    const auto at = static_cast<std::uint16_t>(address);
    // The limit is wider than for CmdReadByte: the password slots at 496 to 511 can be written
    // byte by byte here but not read. QWrite narrows this to the user area.
    if (at > kLastMemoryByte) return ErrAddressRange;
    unsigned char request[kRequestHead + 1] = {};
    ByteRequest(request, ::CmdWriteByte, at, kWriteBanks, value, password);
    unsigned char answer[2] = {};
    const int result = Hanldetransfe(std::move(handle), request, kRequestHead, answer, 2, path);
    if (result != ErrNone) return result;
    // A byte write reports success in the second answer byte, whereas the block commands put their
    // status in the first.
    return answer[1] == kWriteByteDone ? ErrNone : ErrWriteRefused;
}

int K5::CmdReadBlock(unsigned char* out, std::int16_t address, std::int16_t length, const unsigned char* password,
                     const char* path) const {
    Handle handle = OpenPath(path);
    if (!handle.valid()) return ErrOpen;
    const auto at = static_cast<std::uint16_t>(address);
    if (at >= kUserAreaSize) return ErrAddressRange;
    // The length must be tested before it is used as a copy size: a negative one cast to size_t
    // would become huge.
    if (length < 0 || length > kLargestBlock) return ErrLengthRange;
    // The sum is formed as int, so it cannot wrap at 16 bits. From 495 a length of 16 gives 511
    // and passes, with 510 the last byte read; 17 is refused.
    if (at + length > kLastMemoryByte) return ErrAddressRange;
    unsigned char request[kRequestHead + 1] = {};
    BlockRequest(request, ::CmdReadBlock, at, length, password);
    unsigned char answer[kBlockBufferSize] = {};
    // One byte more than the data is asked for, because the status byte comes first. The longest
    // answer is 256 bytes, which fits the buffer.
    const int result = Hanldetransfe(std::move(handle), request, kRequestHead, answer, length + 1, path);
    if (result != ErrNone) return result;
    if (answer[0] != 0) return ErrReadRefused;
    std::memcpy(out, answer + 1, static_cast<std::size_t>(length));
    return ErrNone;
}

namespace {

// The block writes of user memory and the calculation area share one shape.
int WriteBlockCommand(const K5& k5, unsigned char cmd, const unsigned char* in, std::int16_t address,
                      std::int16_t length, int largest, int last_byte, int answer_length,
                      const unsigned char* password, const char* path) {
    // The callers supply the limits and the answer length, so this helper serves both areas. It
    // tests the length before the address, the reverse of CmdReadBlock, so when both are bad the
    // answer is ErrLengthRange.
    K5::Handle handle = k5.OpenPath(path);
    if (!handle.valid()) return ErrOpen;
    if (length < 0 || length > largest) return ErrLengthRange;
    // The address of the last byte written is compared, so a block may end exactly on the limit:
    // 504 with length 8 ends at 511 and passes.
    if (address < 0 || address + length - 1 > last_byte) return ErrAddressRange;
    unsigned char request[kBlockBufferSize + 1] = {};
    BlockRequest(request, cmd, address, length, password);
    // The data follows the password field directly. With 255 bytes the request is 268 long, which
    // still fits the buffer.
    std::memcpy(request + kRequestHead, in, static_cast<std::size_t>(length));
    unsigned char answer[3] = {};
    const int result =
        k5.Hanldetransfe(std::move(handle), request, kRequestHead + length, answer, answer_length, path);
    if (result != ErrNone) return result;
    // Only the first answer byte decides, whether the command asked for three bytes or one.
    return answer[0] == 0 ? ErrNone : ErrWriteRefused;
}

}  // namespace

int K5::CmdWriteBlock(const unsigned char* in, std::int16_t address, std::int16_t length,
                      const unsigned char* password, const char* path) const {
    return WriteBlockCommand(*this, ::CmdWriteBlock, in, address, length, kLargestBlock, kLastMemoryByte, 3,
                             password, path);
}

int K5::CmdWriteCalArea(const unsigned char* in, std::int16_t address, std::int16_t length,
                        const unsigned char* password, const char* path) const {
    return WriteBlockCommand(*this, ::CmdWriteCalArea, in, address, length, kLargestCalWrite, kLastCalAreaByte, 1,
                             password, path);
}

// ---- pieces -------------------------------------------------------------------

int K5::PieceLength(const char* path, int extra, int* piece) const {
    // With 59 bytes carried, a read (extra 0) gets pieces of 59 and a write (extra 8) pieces of
    // 51. On success the piece is between 1 and 255, so WritePieces may divide by it and every
    // piece fits a block command.
    int carried = 0;
    const int result = GetTrashBufLen(path, &carried);
    if (result != ErrNone) return result;
    // A report too short for a piece: nothing could be carried.
    if (carried - extra <= 0) return ErrSend;
    *piece = std::min(carried - extra, kLargestBlock);
    return ErrNone;
}

int K5::ReadPieces(unsigned char* out, int address, int length, int piece, const unsigned char* password,
                   const char* path) const {
    // Returning here keeps a negative length away from the piece loop, whose offsets are unsigned.
    if (length <= 0) return ErrNone;
    // The offset counts from the start of the range and moves the buffer position and the memory
    // address together.
    return k5bridge::InPieces(length, piece, [&](std::uint32_t offset, std::uint8_t n) {
        return CmdReadBlock(out + offset, static_cast<std::int16_t>(k5bridge::PieceAddress(address, offset)), n,
                            password, path);
    });
}

int K5::WritePieces(const unsigned char* in, int address, int length, int piece, bool aligned,
                    const unsigned char* password, const char* path) const {
    if (length <= 0) return ErrNone;
    // An aligned write first fills up to the next multiple of the piece
    // length, so that every later piece starts on one.
    const int first = aligned ? std::min(length, piece - address % piece) : 0;
    // With address 100 and piece 51, 100 % 51 is 49, so the first write carries 2 bytes and the
    // next starts at 102. An address already on a multiple gets a full first piece. An unaligned
    // write skips this step.
    if (first > 0) {
        const int result =
            CmdWriteBlock(in, static_cast<std::int16_t>(address), static_cast<std::int16_t>(first), password, path);
        // Stopping here leaves the rest unsent. Pieces are separate commands, so a failure in a
        // later one does not undo those already written.
        if (result != ErrNone) return result;
    }
    return k5bridge::InPieces(length - first, piece, [&](std::uint32_t offset, std::uint8_t n) {
        // The loop's offsets start again at 0 after the first piece, so its length is added back
        // for both the source and the address.
        const std::uint32_t at = static_cast<std::uint32_t>(first) + offset;
        return CmdWriteBlock(in + at, static_cast<std::int16_t>(k5bridge::PieceAddress(address, at)), n, password,
                             path);
    });
}

// ---- operations ---------------------------------------------------------------

int K5::QRead(unsigned char* value, std::int16_t address, const char* pw_high, const char* pw_low,
              const char* path) const {
    // Only the upper end is tested here, before the key is opened. A negative address passes and
    // is refused by CmdReadByte's unsigned test.
    if (address >= kUserAreaSize) return ErrAddressRange;
    unsigned char password[kPasswordLength];
    myconvert(pw_high, pw_low, password);
    return Locked([&] { return CmdReadByte(value, address, password, path); });
}

int K5::QWrite(int value, std::int16_t address, const char* pw_high, const char* pw_low, const char* path) const {
    if (address >= kUserAreaSize) return ErrAddressRange;
    unsigned char password[kPasswordLength];
    myconvert(pw_high, pw_low, password);
    // Only the low 8 bits of the value are written: 261 stores 5.
    return Locked([&] { return CmdWriteByte(static_cast<unsigned char>(value), address, password, path); });
}

int K5::QReadEx(unsigned char* out, std::int16_t address, std::int16_t length, const char* pw_high,
                const char* pw_low, const char* path) const {
    // The sum is an int, so two large 16-bit values cannot wrap past the test. A negative length
    // passes and ends in ReadPieces, which sends nothing.
    if (address < 0 || address + length > kUserAreaSize) return ErrAddressRange;
    int piece = 0;
    // The report length is asked before the lock is taken; the lock then spans every piece of the
    // transfer.
    const int query = PieceLength(path, 0, &piece);
    if (query != ErrNone) return query;
    unsigned char password[kPasswordLength];
    myconvert(pw_high, pw_low, password);
    return Locked([&] { return ReadPieces(out, address, length, piece, password, path); });
}

int K5::QWriteEx(const unsigned char* in, std::int16_t address, std::int16_t length, const char* pw_high,
                 const char* pw_low, const char* path) const {
    if (address < 0 || address + length > kUserAreaSize) return ErrAddressRange;
    int piece = 0;
    // The data of a write shares the request with the 8 password bytes, so each piece is that much
    // shorter.
    const int query = PieceLength(path, kPasswordLength, &piece);
    if (query != ErrNone) return query;
    unsigned char password[kPasswordLength];
    myconvert(pw_high, pw_low, password);
    return Locked([&] { return WritePieces(in, address, length, piece, true, password, path); });
}

int K5::QReadString(unsigned char* out, std::int16_t address, int length, const char* pw_high, const char* pw_low,
                    const char* path) const {
    int piece = 0;
    const int query = PieceLength(path, 0, &piece);
    if (query != ErrNone) return query;
    // The wide sum keeps a very large int length from overflowing. Address 480 allows 15 bytes,
    // the last at 494. No NUL is added to the output, so a caller wanting a C string must end it.
    if (static_cast<long long>(address) + length > kTextEnd) return ErrStringRange;
    unsigned char password[kPasswordLength];
    myconvert(pw_high, pw_low, password);
    return Locked([&] { return ReadPieces(out, address, length, piece, password, path); });
}

int K5::QWriteString(const char* text, std::int16_t address, const char* pw_high, const char* pw_low,
                     const char* path) const {
    int piece = 0;
    const int query = PieceLength(path, kPasswordLength, &piece);
    if (query != ErrNone) return query;
    const std::size_t n = text != nullptr ? std::strlen(text) : 0;
    // Once this passes, the text length is small enough for the cast to int below.
    if (address + static_cast<long long>(n) > kTextEnd) return ErrStringRange;
    unsigned char password[kPasswordLength];
    myconvert(pw_high, pw_low, password);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    // Pieces are counted from the text's own address, not from multiples of the piece length. For
    // a null text the length is 0 and WritePieces returns before using the pointer.
    return Locked([&] { return WritePieces(bytes, address, static_cast<int>(n), piece, false, password, path); });
}

int K5::ChangePassword(int slot, const char* pw_high, const char* pw_low, const char* new_high, const char* new_low,
                       const char* path) const {
    unsigned char password[kPasswordLength];
    unsigned char replacement[kPasswordLength];
    myconvert(pw_high, pw_low, password);
    myconvert(new_high, new_low, replacement);
    return Locked([&] {
        // The current password authorises the request and the new one is its data. All 8 bytes go
        // in one block command, so a slot is never filled by several writes.
        return CmdWriteBlock(replacement, static_cast<std::int16_t>(slot), kPasswordLength, password, path);
    });
}

int K5::SetReadPassword(const char* pw_high, const char* pw_low, const char* new_high, const char* new_low,
                        const char* path) const {
    return ChangePassword(kReadPasswordSlot, pw_high, pw_low, new_high, new_low, path);
}

int K5::SetWritePassword(const char* pw_high, const char* pw_low, const char* new_high, const char* new_low,
                         const char* path) const {
    // This slot takes 504 to 511 and so ends on the last byte that CmdWriteBlock accepts.
    return ChangePassword(kWritePasswordSlot, pw_high, pw_low, new_high, new_low, path);
}

int K5::SetCal(const char* pw_high, const char* pw_low, const char* new_high, const char* new_low,
               const char* path) const {
    unsigned char password[kPasswordLength];
    unsigned char value[kPasswordLength];
    myconvert(pw_high, pw_low, password);
    myconvert(new_high, new_low, value);
    // The value pair is converted just as a password is, and its 8 bytes, the most one such
    // command takes, fill 2024 to 2031.
    return Locked([&] { return CmdWriteCalArea(value, kCalValueAddress, kPasswordLength, password, path); });
}
