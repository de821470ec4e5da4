#pragma once
// The commands of tonvert-cli. Each gets the arguments after its own name and
// returns the exit status: 0 success, 1 a failed job or file, 2 a usage error.

namespace tonvert::cli {

int RunInfoCommand(int argc, char** argv);
int RunConvertCommand(int argc, char** argv);
int RunPlayCommand(int argc, char** argv);
int RunCodecsCommand(int argc, char** argv);

}  // namespace tonvert::cli
