// The command line of corvane: the commands and their options, built from what the effect
// reports about its parameters, and the run of the chosen command.
#pragma once

#include <ostream>

// Parses arguments, runs the command and returns the exit status. Errors are printed to err as
// "corvane: error: ..." with what to do; help and results go to out.
int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
