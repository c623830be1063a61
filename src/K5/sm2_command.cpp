#include "sm2_command.h"

#include <array>
#include <cstring>

namespace k5 {
namespace {

// The longest request, a deciphering of 238 bytes, hands 257 bytes after the
// report id; its trailing 0 is the one the report cannot carry.
using Sm2Request = std::array<unsigned char, ReportSize + 1>;
using Sm2Answer = std::array<unsigned char, ReportSize>;

bool Passes(const AnswerTest& test, const Sm2Answer& answer) {
    const unsigned char byte = answer[test.position];
    return test.expect == Expect::StatusOk ? byte == kSm2StatusOk : byte != 0;
}

}  // namespace

int RunSm2Command(const Sm2Command& command, const char* path) {
    Sm2Request request{};
    request[1] = command.code;
    for (const RequestField& field : command.request) {
        if (field.bytes != nullptr) std::memcpy(request.data() + field.position, field.bytes, field.count);
    }
    Sm2Answer answer{};
    const int result = Hanldetransfe(path, request.data(), command.handed, answer.data(), command.read, ReportSize);
    if (result != ErrNone) return result;
    if (command.early_byte != nullptr) *command.early_byte = answer[1];
    for (const AnswerTest& test : command.tests) {
        if (!Passes(test, answer)) return test.failure;
    }
    for (const AnswerField& field : command.outputs) {
        std::memcpy(field.out, answer.data() + field.position, field.count);
    }
    return ErrNone;
}

}  // namespace k5
