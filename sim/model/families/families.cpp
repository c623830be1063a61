#include "model/families/families.h"

namespace k5sim {

void RegisterAllFamilies(CommandTable& table) {
    RegisterDataRegisterCommands(table);
    RegisterDeviceCipherCommands(table);
    RegisterDynamicDataCommands(table);
    RegisterIdentityCommands(table);
    RegisterKeySessionCommands(table);
    RegisterProgramCommands(table);
    RegisterSm2Commands(table);
    RegisterUserMemoryCommands(table);
}

}  // namespace k5sim
