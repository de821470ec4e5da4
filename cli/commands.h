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

// Builds the program with every command and runs the command line (argv[0]
// the program's path); returns the exit status. A batch's copies of the
// process run their convert through it, as the program would.
int RunCommandLine(int argc, char** argv);

}  // namespace tonvert::cli
