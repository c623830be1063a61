#include "model/families/families.h"

namespace k5sim {

void RegisterAllFamilies(CommandTable& table) {
    RegisterDataRegisterCommands(table);
}

}  // namespace k5sim
