// The session-and-storage family with hand-built requests in both libraries'
// forms: the native library's 32-bit addresses and password bytes, and the
// bridge's 16-bit addresses and lower-case password texts.
#include <gtest/gtest.h>

#include "family_host.h"
#include "model/families/families.h"

namespace k5sim {
namespace {

const Bytes kDone = HexBytes("0000");
const Bytes kWrongPassword = HexBytes("0100");
const Bytes kCannotServe = HexBytes("0200");

struct Pair {
    const char* high;
    const char* low;
    Bytes Native() const { return Join({HexBytes(high), HexBytes(low)}); }
    Bytes Bridge() const { return Join({TextBytes(high), TextBytes(low)}); }
};
const Pair kFactoryRead{"55555555", "66666666"};
const Pair kFactoryWrite{"77777777", "88888888"};
const Pair kUserMemoryWrite{"33333333", "44444444"};
const Pair kNewPassword{"0a1b2c3d", "4e5f6a7b"};


enum class Form { Native, Bridge };

Bytes WriteRequest(Form form, std::uint32_t address, const Pair& password, const Bytes& data,
                   std::size_t count) {
    if (form == Form::Native) return Join({HexBytes("8D"), Le32(address), Byte(count), password.Native(), data});
    return Join({HexBytes("8D"), Le16(static_cast<std::uint16_t>(address)), Byte(count), password.Bridge(), data});
}
Bytes WriteRequest(Form form, std::uint32_t address, const Pair& password, const Bytes& data) {
    return WriteRequest(form, address, password, data, data.size());
}

Bytes ReadRequest(Form form, std::uint32_t address, std::size_t count, const Pair& password) {
    if (form == Form::Native) return Join({HexBytes("8E"), Le32(address), Byte(count), password.Native()});
    return Join({HexBytes("8E"), Le16(static_cast<std::uint16_t>(address)), Byte(count), password.Bridge()});
}

Bytes SetPasswordRequest(Form form, std::uint8_t selector, const Pair& old_password, const Pair& new_password) {
    if (form == Form::Native) {
        return Join({HexBytes("8F"), Byte(selector), old_password.Native(), new_password.Native()});
    }
    return Join({HexBytes("8F"), Byte(selector), old_password.Bridge(), new_password.Bridge()});
}

class KeySessionFamilyTest : public ::testing::Test {
protected:
    FamilyHost key_{RegisterKeySessionCommands};

    Bytes Eprom(std::size_t from, std::size_t count) {
        const Bytes& eprom = key_.Region("eprom");
        return Bytes(eprom.begin() + static_cast<std::ptrdiff_t>(from),
                     eprom.begin() + static_cast<std::ptrdiff_t>(from + count));
    }
};

TEST_F(KeySessionFamilyTest, OpenTakesTheKeyPasswordInEitherForm) {
    const struct {
        const char* request;
        Bytes answer;
        std::uint8_t open_after;
    } cases[] = {
        {"87 0123456789ABCDEF", kDone, 1},                   // native: 8 bytes
        {"88", kDone, 0},
        {"87 0123456789ABCDEF 0000000000000000", kDone, 1},  // bridge: 16 key bytes
        {"87 0123456789ABCDEE", kWrongPassword, 1},          // leaves the state as it was
        {"88", kDone, 0},
        {"87 0123456789ABCDEF 0000000000000001", kWrongPassword, 0},
        {"87", kWrongPassword, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(key_.Send(HexBytes(c.request)), c.answer);
        EXPECT_EQ(key_.Region("key_open"), Bytes{c.open_after});
    }
    key_.Region("key_password") = HexBytes("1111111111111111");
    EXPECT_EQ(key_.Send(HexBytes("87 1111111111111111")), kDone);
}

TEST_F(KeySessionFamilyTest, StorageRoundTripsAcrossTheForms) {
    const Bytes native_data = Pattern(242, 1);
    const Bytes bridge_data = Pattern(232, 2);
    EXPECT_EQ(key_.Send(WriteRequest(Form::Native, 0x0F0E, kFactoryWrite, native_data)), kDone);
    EXPECT_EQ(key_.Send(WriteRequest(Form::Bridge, 0x0100, kFactoryWrite, bridge_data)), kDone);
    EXPECT_EQ(Eprom(0x0F0E, 242), native_data);
    EXPECT_EQ(Eprom(0x0100, 232), bridge_data);

    // Reads take either password, in either form, and answer after the status.
    for (const Pair* password : {&kFactoryRead, &kFactoryWrite}) {
        EXPECT_EQ(key_.Send(ReadRequest(Form::Bridge, 0x0F0E, 242, *password)), Join({kDone, native_data}));
        EXPECT_EQ(key_.Send(ReadRequest(Form::Native, 0x0100, 232, *password)), Join({kDone, bridge_data}));
    }
    EXPECT_EQ(key_.Send(ReadRequest(Form::Native, 4095, 1, kFactoryRead)), Join({kDone, Eprom(4095, 1)}));
    EXPECT_EQ(key_.Send(ReadRequest(Form::Native, 0, 0, kFactoryRead)), kDone);
}

TEST_F(KeySessionFamilyTest, StorageRefusalsChangeNothing) {
    const Bytes data = Pattern(8, 9);
    Bytes upper_case_texts = WriteRequest(Form::Bridge, 0, kFactoryWrite, data);
    // Report byte 5 upper-case: no longer the bridge's form, and read as the
    // native form it is the top byte of an address far past the storage.
    upper_case_texts[4] = 'A';
    const struct {
        const char* name;
        Bytes request;
        Bytes answer;
    } cases[] = {
        {"native write, read password", WriteRequest(Form::Native, 0, kFactoryRead, data), kWrongPassword},
        {"bridge write, read password", WriteRequest(Form::Bridge, 0, kFactoryRead, data), kWrongPassword},
        {"native write, user memory's password", WriteRequest(Form::Native, 0, kUserMemoryWrite, data),
         kWrongPassword},
        {"native read, wrong password", ReadRequest(Form::Native, 0, 8, kUserMemoryWrite), kWrongPassword},
        {"bridge read, wrong password", ReadRequest(Form::Bridge, 0, 8, kUserMemoryWrite), kWrongPassword},
        {"native write past the end", WriteRequest(Form::Native, 4089, kFactoryWrite, data), kCannotServe},
        {"bridge write past the end", WriteRequest(Form::Bridge, 4090, kFactoryWrite, data), kCannotServe},
        {"native address above 16 bits", WriteRequest(Form::Native, 0x10000, kFactoryWrite, data), kCannotServe},
        {"native address above 24 bits", WriteRequest(Form::Native, 0x01000000, kFactoryWrite, data),
         kCannotServe},
        {"native read past the end", ReadRequest(Form::Native, 4000, 97, kFactoryRead), kCannotServe},
        {"bridge read past the end", ReadRequest(Form::Bridge, 0xFFFF, 1, kFactoryRead), kCannotServe},
        {"native count the report cannot carry",
         WriteRequest(Form::Native, 0, kFactoryWrite, Pattern(242, 1), 243), kCannotServe},
        {"bridge count the report cannot carry",
         WriteRequest(Form::Bridge, 0, kFactoryWrite, Pattern(234, 1), 235), kCannotServe},
        {"upper-case password texts", upper_case_texts, kCannotServe},
    };
    const Bytes before = key_.Region("eprom");
    for (const auto& c : cases) {
        EXPECT_EQ(key_.Send(c.request), c.answer) << c.name;
    }
    EXPECT_EQ(key_.Region("eprom"), before);
}

TEST_F(KeySessionFamilyTest, PasswordChangesTakeEffectAtTheNextRequest) {
    for (Form form : {Form::Native, Form::Bridge}) {
        SCOPED_TRACE(form == Form::Native ? "native" : "bridge");
        FamilyHost key{RegisterKeySessionCommands};
        // The old password must be the one replaced: the write password does
        // not stand in for the read password.
        EXPECT_EQ(key.Send(SetPasswordRequest(form, 0, kFactoryWrite, kNewPassword)), kWrongPassword);
        EXPECT_EQ(key.Send(SetPasswordRequest(form, 2, kFactoryRead, kNewPassword)), kCannotServe);
        EXPECT_EQ(key.Region("eprom_passwords"), Join({kFactoryRead.Native(), kFactoryWrite.Native()}));

        EXPECT_EQ(key.Send(SetPasswordRequest(form, 0, kFactoryRead, kNewPassword)), kDone);
        EXPECT_EQ(key.Send(ReadRequest(form, 0, 1, kFactoryRead)), kWrongPassword);
        EXPECT_EQ(key.Send(ReadRequest(form, 0, 1, kNewPassword)), HexBytes("0000 00"));

        EXPECT_EQ(key.Send(SetPasswordRequest(form, 1, kFactoryWrite, kFactoryRead)), kDone);
        EXPECT_EQ(key.Send(WriteRequest(form, 0, kFactoryWrite, {1})), kWrongPassword);
        EXPECT_EQ(key.Send(WriteRequest(form, 0, kFactoryRead, {1})), kDone);
        EXPECT_EQ(key.Region("eprom_passwords"), Join({kNewPassword.Native(), kFactoryRead.Native()}));
    }
}

}  // namespace
}  // namespace k5sim
