// corvane: renders audio files through the effect and shows its parameters, tuning and
// response. See `corvane --help`.
#include "CommandLine.h"
#include "InterruptCleanup.h"

#include <iostream>

int main(int argc, char** argv) {
    InstallInterruptCleanup();
    return RunCommandLine(argc, argv, std::cout, std::cerr);
}
