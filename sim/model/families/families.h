// The command families of the emulated key, one file each in this directory.
// A new family adds its file, declares its Register function here and calls
// it from RegisterAllFamilies (families.cpp); CMake picks the file up itself.
#pragma once

#include "model/command_table.h"

namespace k5sim {

void RegisterDataRegisterCommands(CommandTable& table);
void RegisterDeviceCipherCommands(CommandTable& table);
void RegisterDynamicDataCommands(CommandTable& table);
void RegisterIdentityCommands(CommandTable& table);
void RegisterKeySessionCommands(CommandTable& table);
void RegisterProgramCommands(CommandTable& table);
void RegisterSm2Commands(CommandTable& table);
void RegisterUserMemoryCommands(CommandTable& table);

void RegisterAllFamilies(CommandTable& table);

}  // namespace k5sim
