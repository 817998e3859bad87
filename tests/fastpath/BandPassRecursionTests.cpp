// The bank's shorter direct-form recursion, for blocks b0, +0, -b0 on the inputs, gives the
// general direct-form recursion's bits: outputs, history and wet sum, for coefficients of
// either sign, histories that differ from lane to lane and inputs with zeros of both signs
// (the b1 x[n-1] term is a zero that carries x[n-1]'s sign).
#include "TwinKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using corvane::bank::BankDesign;
using corvane::bank::BankJob;
using corvane::bank::InstructionSet;

class BandPassRecursion : public testing::TestWithParam<RenderPath> {
protected:
    void SetUp() override {
        if (!ThisProcessorRuns(GetParam()))
            GTEST_SKIP() << "this processor lacks the instruction set";
    }
};

// Random band-pass-shaped blocks and lane histories for inSlots slots; zeros beyond.
void FillSlots(corvane::bank::RecursionSlots& outSlots, std::size_t inSlots,
               std::mt19937& ioGenerator) {
    std::memset(&outSlots, 0, sizeof outSlots);
    std::uniform_real_distribution<double> gain(-0.2, 0.2);
    std::uniform_real_distribution<double> feedback(-0.9, 0.9);
    std::uniform_real_distribution<double> past(-1.0, 1.0);
    for (std::size_t k = 0; k < inSlots; ++k) {
        const double b0 = k % 7 == 3 ? -0.0 : gain(ioGenerator);
        outSlots.coefficients[0][k] = b0;
        outSlots.coefficients[1][k] = 0.0;
        outSlots.coefficients[2][k] = -b0;
        outSlots.coefficients[3][k] = -2.0 * feedback(ioGenerator);
        outSlots.coefficients[4][k] = 0.9 * feedback(ioGenerator) * feedback(ioGenerator);
        for (auto& row : outSlots.history)
            row[k] = k % 5 == 1 ? -0.0 : past(ioGenerator);
    }
}

// Renders inInput in slices of the given lengths with one design; returns the output's bits,
// then the active lanes' history after every slice. The zeros' signs show only in the history:
// the wet sum starts from +0, to which a -0 adds +0.
std::vector<std::uint64_t> Render(InstructionSet inSet, BankDesign inDesign,
                                  const corvane::bank::RecursionSlots& inSlots,
                                  std::size_t inSlotCount, const std::vector<float>& inInput,
                                  const std::vector<std::size_t>& inSlices) {
    auto slots = std::make_unique<corvane::bank::RecursionSlots>(inSlots);
    auto scratch = std::make_unique<corvane::bank::BankScratch>();
    std::vector<float> output(inInput.size());
    std::vector<std::uint64_t> history;
    std::size_t first = 0;
    for (std::size_t slice = 0; first < inInput.size(); ++slice) {
        const std::size_t frames =
            std::min(inSlices[slice % inSlices.size()], inInput.size() - first);
        const BankJob job{inDesign, inSlotCount,  slots.get(), nullptr,         0,
                          0.0,      1.0f,         1.0f,        &inInput[first], &output[first],
                          frames,   scratch.get()};
        corvane::bank::RenderFunctionFor(inSet)(job);
        first += frames;
        for (const auto& row : slots->history) {
            for (std::size_t k = 0; k < inSlotCount; ++k)
                history.push_back(std::bit_cast<std::uint64_t>(row[k]));
        }
    }
    std::vector<std::uint64_t> bits;
    for (float y : output)
        bits.push_back(std::bit_cast<std::uint32_t>(y));
    bits.insert(bits.end(), history.begin(), history.end());
    return bits;
}

TEST_P(BandPassRecursion, GivesTheGeneralDirectFormsBits) {
    std::mt19937 generator(11);
    // Slices of one and two frames meet the history at both of its depths.
    const std::vector<std::vector<std::size_t>> sliceSets = {{1}, {2}, {1, 2, 3, 64, 65, 7}};
    for (std::size_t count : {1u, 3u, 8u, 17u, 36u, 90u, 120u}) {
        corvane::bank::RecursionSlots slots;
        FillSlots(slots, count, generator);
        std::vector<float> input = Noise(300, generator);
        for (std::size_t i = 0; i < input.size(); i += 9)
            input[i] = i % 2 == 0 ? -0.0f : 0.0f;
        for (const auto& slices : sliceSets) {
            const InstructionSet set = CorvaneKernel::InstructionSetOf(GetParam());
            const auto general = Render(set, BankDesign::DirectForm1, slots, count, input, slices);
            const auto shorter =
                Render(set, BankDesign::DirectForm1BandPass, slots, count, input, slices);
            ASSERT_EQ(general.size(), shorter.size());
            for (std::size_t i = 0; i < general.size(); ++i) {
                ASSERT_EQ(general[i], shorter[i])
                    << count << " slots, " << (i < input.size() ? "frame " : "history value ")
                    << (i < input.size() ? i : i - input.size());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, BandPassRecursion, kVectorPaths, PathName);

} // namespace
