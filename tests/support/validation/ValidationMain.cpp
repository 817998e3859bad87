// The validation programs' entry: prints the random seed before any test runs, so that every
// log of a failure carries what it takes to repeat it, and opens the module under test once
// first, so that a module that does not load or open fails with why, before every test does.
#include "ValidationRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>

namespace {

class ModuleOpens : public testing::Environment {
public:
    void SetUp() override {
        try {
            EXPECT_NE(corvane::validation::OpenUnit(), nullptr);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the module under test does not open: " << error.what();
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Not while CTest lists the tests: the listing must hold test names only.
    if (!GTEST_FLAG_GET(list_tests)) {
        std::printf("Validation seed: %llu (set CORVANE_VALIDATION_SEED to replace it)\n",
                    static_cast<unsigned long long>(corvane::validation::Seed()));
    }
    testing::AddGlobalTestEnvironment(new ModuleOpens);
    return RUN_ALL_TESTS();
}
