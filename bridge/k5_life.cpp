// The device object's life: built once when the library is loaded, it finds
// what the HID layer needs of the system before any Java method can run.
#include "error_message.h"
#include "hid_devices.h"
#include "k5.h"

K5 GlobalK5;

K5::K5() { LibrariesLoaded = LoadLibraries(); }

// Nothing was loaded that would need freeing: the HID layer is the kernel's.
K5::~K5() = default;

int K5::LoadLibraries() {
    SetupApiModule = k5::platform::HidInterfaceListAvailable();
    if (!SetupApiModule) {
        k5::platform::ShowErrorMessage("加载SetupApi动态库时错误。", "错误");
        return 0;
    }
    HidModule = k5::platform::HidDriverAvailable();
    if (!HidModule) {
        k5::platform::ShowErrorMessage("加载hid动态库时错误。", "错误?");
        return 0;
    }
    return 1;
}
