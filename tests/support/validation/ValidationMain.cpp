// The validation programs' entry: prints the random seed before any test runs, so that every
// log of a failure carries what it takes to repeat it.
#include "ValidationRig.h"

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Not while CTest lists the tests: the listing must hold test names only.
    if (!GTEST_FLAG_GET(list_tests)) {
        std::printf("Validation seed: %llu (set CORVANE_VALIDATION_SEED to replace it)\n",
                    static_cast<unsigned long long>(corvane::validation::Seed()));
    }
    return RUN_ALL_TESTS();
}
