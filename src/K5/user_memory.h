// Piece loops over user memory, shared by the block forms and text storage.
#pragma once

#include "memory_request.h"

namespace k5 {

constexpr int kLastUserByte = 495;
constexpr int kWritePiece = 8;

// Reads length bytes from address in pieces of 16, each one Q_Read; stops at
// the first failing piece and returns its result.
int ReadInPieces(unsigned char* out, int address, int length, const PasswordBytes& password, const char* path);

// Writes length bytes to address: a first piece of first_piece bytes, then
// pieces of 8, each one Q_Write; stops at the first failing piece.
int WriteInPieces(const unsigned char* in, int address, int length, int first_piece,
                  const PasswordBytes& password, const char* path);

}  // namespace k5
