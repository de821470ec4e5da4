#pragma once
// The commands of tonvert-cli, one function each; main adds them in the
// order of kCommands.

#include "cli/program.h"

namespace tonvert::cli {

void AddInfoCommand(Program& program);
void AddConvertCommand(Program& program);
void AddPlayCommand(Program& program);
void AddBatchCommand(Program& program);
void AddDevicesCommand(Program& program);
void AddCodecsCommand(Program& program);
void AddHelpCommand(Program& program);

}  // namespace tonvert::cli
