// Members of K5: the key's SM2 key pair, its PIN, text encryption and
// signatures over digests made on the host. Included inside class K5
// (k5.h). Builders make one exchange and take no lock; the answer tests
// run in the command's order, and outputs are written only on success
// (the verdict excepted).

// A 32-byte value as 64 digits and a NUL; a signature as 128 and a NUL.
static constexpr int kSm2KeyTextSize = 65;
static constexpr int kSm2SignatureTextSize = 129;
// The stored user id read back: its 80 bytes and a NUL after them, so that
// an id without a zero byte is still a text.
static constexpr int kSm2UserIdTextSize = 81;

// ---- command builders ---------------------------------------------------
// user_id: its first 80 bytes, zeros after its end; null is 80 zeros.
int CmdSetSM2KeyPair(const unsigned char* priv, const unsigned char* x, const unsigned char* y,
                     const char* user_id, const char* path) const;
int CmdGetSM2PubKey(unsigned char* x, unsigned char* y, unsigned char* user_id, const char* path) const;
// point: the format byte, X, Y (65 bytes).
int CmdGenKeyPair(unsigned char* priv, unsigned char* point, const char* path) const;
int CmdSetPin(const unsigned char* old_pin, const unsigned char* new_pin, const char* path) const;
// n + 97 cipher bytes for n plain bytes; more than 158 do not fit a report
// (ErrArgument, nothing sent).
int CmdSM2Enc(const unsigned char* in, unsigned char* out, std::uint8_t n, const char* path) const;
// n - 97 plain bytes; fewer than 97 cipher bytes are no ciphertext
// (ErrSM2Failed) and more than 238 do not fit a report (ErrArgument),
// either before any exchange.
int CmdSM2Dec(const unsigned char* in, unsigned char* out, std::uint8_t n, const unsigned char* pin,
              const char* path) const;
int CmdSign(const unsigned char* digest, unsigned char* signature, const unsigned char* pin,
            const char* path) const;
// verdict: the key's verdict byte, written as soon as the exchange succeeded.
int CmdVerify(const unsigned char* digest, const unsigned char* signature, std::int32_t* verdict,
              const char* path) const;

// ---- operations (each holds the lock for its device part) ---------------
// Key texts are read up to 64 digits, signature texts up to 128, digit
// pairs from the left into zeroed values; PIN texts give their first 16
// bytes and zeros after them.

// Three texts of kSm2KeyTextSize, written whatever the result (zeros after
// a failure).
int QV_GenKeyPair(char* priv_hex, char* x_hex, char* y_hex, const char* path) const;
int Set_SM2_KeyPair(const char* priv_hex, const char* x_hex, const char* y_hex, const char* user_id,
                    const char* path) const;
// x_hex, y_hex as QV_GenKeyPair's; user_id (kSm2UserIdTextSize) gets the 80
// stored bytes on success and always its NUL at byte 80.
int Get_SM2_PubKey(char* x_hex, char* y_hex, char* user_id, const char* path) const;
// The text without its NUL, in pieces of 128 into slots of 225 bytes:
// out_hex needs 2 * (ceil(c / 128) * 97 + c) + 1 bytes for c characters.
// The empty text sends nothing and leaves out_hex empty.
int SM2_EncString(const char* text, char* out_hex, const char* path) const;
// Slots of 225 cipher bytes give 128 plain bytes each at out + 128 * i; no
// NUL is added. A last slot under 97 bytes is ErrSM2Failed.
int SM2_DecString(const char* hex, unsigned char* out, const char* pin, const char* path) const;
int QvSetPin(const char* old_pin, const char* new_pin, const char* path) const;
// The key signs SM3 of the message; signature_hex (kSm2SignatureTextSize)
// is written whatever the result.
int QvSign(const char* message, char* signature_hex, const char* pin, const char* path) const;
// The key verifies e = SM3(Z || SM3(message)), Z of user_id and the given
// public key, with its own stored key.
int QvVerfiy(const char* user_id, const char* message, const char* x_hex, const char* y_hex,
             const char* signature_hex, std::int32_t* verdict, const char* path) const;
