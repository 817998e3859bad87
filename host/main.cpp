// corvane: renders audio files through the effect and shows its parameters, tuning and
// response. See `corvane --help`.
#include "CommandLine.h"

#include <iostream>

int main(int argc, char** argv) {
    return RunCommandLine(argc, argv, std::cout, std::cerr);
}
