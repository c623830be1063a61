#include "model/families/families.h"

namespace k5sim {

void RegisterAllFamilies(CommandTable& table) {
    RegisterDataRegisterCommands(table);
    RegisterDeviceCipherCommands(table);
    RegisterIdentityCommands(table);
    RegisterProgramCommands(table);
    RegisterUserMemoryCommands(table);
}

}  // namespace k5sim
