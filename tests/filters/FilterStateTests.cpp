// What the second-order designs keep between calls, and their zero-bandwidth limit, one table
// per claim. The vectorised bank reads and writes these states in place of the library calls,
// so their layout is behaviour.
#include "DigitalFilters.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// One call of a design, and where its state says the last two outputs (and, for designs that
// keep them, the last two inputs) are, read right after the call.
struct Step {
    double output;
    std::array<double, 2> outputs; // newest first
    std::optional<std::array<double, 2>> inputs;
};

struct StateCase {
    const char* name;
    // A new filter tuned to 440 Hz at 44.1 kHz with a narrow band; returns its step.
    std::function<std::function<Step(double)>()> make;
};

const StateCase kStateCases[] = {
    {"Reson",
     [] {
         auto block = std::make_shared<std::array<double, 5>>();
         ResonSetup(440.0, 50.0, block->data(), 44100.0);
         return [block](double x) {
             const double y = Reson(x, block->data());
             return Step{y, {(*block)[3], (*block)[4]}, std::nullopt};
         };
     }},
    {"DEVidReson",
     [] {
         auto c = std::make_shared<std::array<double, 3>>();
         auto state = std::make_shared<std::array<double, 2>>();
         DEVidResonSetup(440.0, 30.0, 44100.0, c->data());
         return [c, state](double x) {
             const double y = DEVidReson(x, c->data(), state->data());
             return Step{y, *state, std::nullopt};
         };
     }},
    {"DEVidButterworth",
     [] {
         auto c = std::make_shared<std::array<double, 5>>();
         auto xh = std::make_shared<std::array<double, 2>>();
         auto yh = std::make_shared<std::array<double, 2>>();
         DEVidButterworthSetup(440.0, 40.0, 44100.0, c->data());
         return [c, xh, yh](double x) {
             const double y = DEVidButterworthFilter(x, c->data(), xh->data(), yh->data());
             return Step{y, *yh, *xh};
         };
     }},
    {"ConstantGain",
     [] {
         auto c = std::make_shared<std::array<double, 3>>();
         auto xh = std::make_shared<std::array<double, 2>>();
         auto yh = std::make_shared<std::array<double, 2>>();
         ConstantGainSetup(440.0, 0.9, 44100.0, c->data());
         return [c, xh, yh](double x) {
             const double y = ConstantGainFilter(x, c->data(), xh->data(), yh->data());
             return Step{y, *yh, *xh};
         };
     }},
};

class FilterState : public testing::TestWithParam<StateCase> {};

TEST_P(FilterState, HoldsTheLastTwoOutputsAndInputsNewestFirst) {
    const auto step = GetParam().make();
    double previousX = 0.0, previousY = 0.0;
    for (double x : {1.0, -0.5, 0.25, 0.0, 3.0}) {
        const Step after = step(x);
        EXPECT_EQ(after.outputs[0], after.output) << "input " << x;
        EXPECT_EQ(after.outputs[1], previousY) << "input " << x;
        if (after.inputs) {
            EXPECT_EQ((*after.inputs)[0], x);
            EXPECT_EQ((*after.inputs)[1], previousX);
        }
        previousX = x;
        previousY = after.output;
    }
}

INSTANTIATE_TEST_SUITE_P(SecondOrderDesigns, FilterState, testing::ValuesIn(kStateCases),
                         [](const testing::TestParamInfo<StateCase>& inInfo) {
                             return std::string(inInfo.param.name);
                         });

// A band of zero width passes nothing: the input gain is 0 and the recursion an undamped
// oscillator that is never excited. Each case sets a design up and returns its input gain, its
// pole radius squared term and a step from rest.
struct ZeroBandCase {
    const char* name;
    std::function<std::array<double, 2>()> gainAndRadiusTerm;
    std::function<std::function<double(double)>()> make;
};

const ZeroBandCase kZeroBandCases[] = {
    {"Reson",
     [] {
         std::array<double, 5> block{};
         ResonSetup(440.0, 0.0, block.data(), 44100.0);
         return std::array<double, 2>{block[0], block[2]};
     },
     [] {
         auto block = std::make_shared<std::array<double, 5>>();
         ResonSetup(440.0, 0.0, block->data(), 44100.0);
         return [block](double x) { return Reson(x, block->data()); };
     }},
    {"DEVidReson",
     [] {
         std::array<double, 3> c{};
         DEVidResonSetup(440.0, 0.0, 44100.0, c.data());
         return std::array<double, 2>{c[0], c[2]};
     },
     [] {
         auto c = std::make_shared<std::array<double, 3>>();
         auto state = std::make_shared<std::array<double, 2>>();
         DEVidResonSetup(440.0, 0.0, 44100.0, c->data());
         return [c, state](double x) { return DEVidReson(x, c->data(), state->data()); };
     }},
};

class ZeroBandwidth : public testing::TestWithParam<ZeroBandCase> {};

TEST_P(ZeroBandwidth, GivesNoInputGainAndAnUndampedPole) {
    const auto [gain, radiusTerm] = GetParam().gainAndRadiusTerm();
    EXPECT_EQ(gain, 0.0);
    EXPECT_EQ(radiusTerm, 1.0);
    const auto step = GetParam().make();
    for (double x : {1.0, -2.0, 5.0, 0.5, 100.0})
        EXPECT_EQ(step(x), 0.0) << "input " << x;
}

INSTANTIATE_TEST_SUITE_P(Resonators, ZeroBandwidth, testing::ValuesIn(kZeroBandCases),
                         [](const testing::TestParamInfo<ZeroBandCase>& inInfo) {
                             return std::string(inInfo.param.name);
                         });

} // namespace
