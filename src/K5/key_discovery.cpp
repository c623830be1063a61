// Finding a key together with its key code, and the two drive functions whose
// names the Java bridge shares: this library has no mass-storage transport,
// so FindU finds the key's HID side and IsUReadOnly cannot tell.
#include "hex_text.h"
#include "vexlan.h"

namespace k5 {
namespace {

constexpr int kKeyCodeSize = 8;

}  // namespace
}  // namespace k5

extern "C" {

VEXLAN_API int FindK5(int index, char* out_hex, char* path) {
    using namespace k5;
    if (int result = FindPort(index, path); result != ErrNone) return result;
    if (out_hex == nullptr) return ErrNone;
    // A key that cannot or will not give its code is still found: discovery
    // loops count on the 0, and the all-zero code tells the caller.
    unsigned char code[kKeyCodeSize] = {};
    GetBufNoCarry(CmdGetKeyCode, code, kKeyCodeSize, path);
    WriteHexText(out_hex, code, kKeyCodeSize);
    return ErrNone;
}

VEXLAN_API int FindU(int index, char* path) { return FindPort(index, path); }

VEXLAN_API int IsUReadOnly(uint32_t* flag, const char* /*drive: there is no drive access to ask*/) {
    if (flag == nullptr) return ErrArgument;
    *flag = 0;
    return ErrUDisk;
}

}  // extern "C"
