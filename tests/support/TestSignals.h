// The test signals every test program draws on: deterministic noise and the unit impulse.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

// Uniform noise in [-inLevel, inLevel), continuing ioGenerator's sequence.
inline std::vector<float> Noise(std::size_t inFrames, std::mt19937& ioGenerator,
                                float inLevel = 0.5f) {
    std::uniform_real_distribution<float> uniform(-inLevel, inLevel);
    std::vector<float> signal(inFrames);
    for (float& sample : signal)
        sample = uniform(ioGenerator);
    return signal;
}

// Uniform noise in [-inLevel, inLevel), the same for the same seed.
inline std::vector<float> Noise(std::size_t inFrames, unsigned inSeed, float inLevel = 0.5f) {
    std::mt19937 generator(inSeed);
    return Noise(inFrames, generator, inLevel);
}

// 1 at the first frame, 0 after it.
inline std::vector<float> Impulse(std::size_t inFrames) {
    std::vector<float> signal(inFrames);
    if (inFrames > 0) signal[0] = 1.0f;
    return signal;
}
