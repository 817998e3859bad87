// corvane's pieces on their own: reading option values, naming notes and finding the centre of
// a band-pass response.
#include "ExitCodes.h"
#include "NoteNames.h"
#include "ParameterValues.h"
#include "SlotTuning.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>

namespace {

ParameterOption MenuParameter() {
    ParameterOption scale;
    scale.summary.id = 2;
    scale.summary.name = "Scale";
    scale.summary.unit = kAudioUnitParameterUnit_Indexed;
    scale.summary.minValue = 0.0f;
    scale.summary.maxValue = 2.0f;
    scale.summary.defaultValue = 1.0f;
    scale.summary.valueStrings = {"Octaves", "Fifths", "Major triad"};
    scale.spelling = "scale";
    return scale;
}

ParameterOption NumberParameter() {
    ParameterOption bandwidth;
    bandwidth.summary.id = 4;
    bandwidth.summary.name = "Bandwidth";
    bandwidth.summary.unit = kAudioUnitParameterUnit_Cents;
    bandwidth.summary.minValue = 0.01f;
    bandwidth.summary.maxValue = 100.0f;
    bandwidth.spelling = "bandwidth";
    return bandwidth;
}

struct Accepted {
    const char* text;
    float value;
};

TEST(ParameterValue, MenuEntriesReadByTextInAnyCaseOrByIndex) {
    const ParameterOption scale = MenuParameter();
    for (const Accepted& c :
         {Accepted{"Octaves", 0.0f}, Accepted{"fifths", 1.0f}, Accepted{"MAJOR TRIAD", 2.0f},
          Accepted{"2", 2.0f}, Accepted{"0", 0.0f}})
        EXPECT_EQ(ParseParameterValue(scale, c.text, "--scale"), c.value) << c.text;
}

TEST(ParameterValue, NumbersReadWithinTheRangeAsTheUnitStoresThem) {
    const ParameterOption bandwidth = NumberParameter();
    // 0.01 as a float is the published minimum itself, so it is inside.
    for (const Accepted& c : {Accepted{"0.01", 0.01f}, Accepted{"100", 100.0f},
                              Accepted{"1e1", 10.0f}, Accepted{"37.5", 37.5f}})
        EXPECT_EQ(ParseParameterValue(bandwidth, c.text, "--bandwidth"), c.value) << c.text;
}

struct Refused {
    bool menu;
    const char* text;
    const char* messagePart;
};

TEST(ParameterValue, RefusalsNameTheParameterAndWhatItTakes) {
    for (const Refused& c :
         {Refused{true, "Dorian", "\"Octaves\" (0), \"Fifths\" (1), \"Major triad\" (2)"},
          Refused{true, "1.5", "not a whole number"}, Refused{true, "3", "outside the range"},
          Refused{true, "-1", "outside the range"}, Refused{false, "0.001", "0.01 to 100 cents"},
          Refused{false, "100.5", "outside the range of Bandwidth"},
          Refused{false, "nan", "not a number"}, Refused{false, "inf", "not a number"},
          Refused{false, "12 cents", "not a number"}, Refused{false, "", "not a number"}}) {
        const ParameterOption parameter = c.menu ? MenuParameter() : NumberParameter();
        try {
            ParseParameterValue(parameter, c.text, "--" + parameter.spelling);
            ADD_FAILURE() << "accepted \"" << c.text << "\"";
        } catch (const CommandError& error) {
            EXPECT_EQ(error.Code(), ExitCode::kUsage);
            EXPECT_NE(std::strstr(error.what(), c.messagePart), nullptr) << error.what();
            EXPECT_NE(std::strstr(error.what(), parameter.summary.name.c_str()), nullptr)
                << error.what();
        }
    }
}

TEST(ScheduledChange, ReadsFrameNameAndValue) {
    const std::vector<ParameterOption> parameters{MenuParameter(), NumberParameter()};
    const ScheduledChange byOption = ParseScheduledChange(parameters, "44100:scale=fifths");
    EXPECT_EQ(byOption.frame, 44100);
    EXPECT_EQ(byOption.id, 2u);
    EXPECT_EQ(byOption.value, 1.0f);
    const ScheduledChange byName = ParseScheduledChange(parameters, "0:--Bandwidth=50");
    EXPECT_EQ(byName.id, 4u);
    EXPECT_EQ(byName.value, 50.0f);
    for (const char* bad :
         {"-1:scale=1", "x:scale=1", "10scale=1", "10:scale", "10:tempo=1", "10:scale=9"})
        EXPECT_THROW(ParseScheduledChange(parameters, bad), CommandError) << bad;
}

TEST(NoteName, NearestEqualTemperedNoteAndCents) {
    struct Case {
        double frequency;
        const char* name;
        double cents;
    };
    // Concert pitch and its neighbours; 1000 Hz lies 21.3 cents above B5 (987.77 Hz), 16 Hz
    // 37.6 cents below C0 (16.35 Hz).
    for (const Case& c :
         {Case{440.0, "A4", 0.0}, Case{261.6255653, "C4", 0.0}, Case{27.5, "A0", 0.0},
          Case{466.1637615, "A#4", 0.0}, Case{1000.0, "B5", 21.31}, Case{16.0, "C0", -37.63}}) {
        const NearestNote note = NearestNoteTo(c.frequency);
        EXPECT_EQ(note.name, c.name) << c.frequency;
        EXPECT_NEAR(note.cents, c.cents, 0.01) << c.frequency;
    }
}

// The impulse response of a second-order Butterworth band-pass centred on f0 (cycles per
// sample) with bandwidth b, by the bilinear design: H(z) = (1 - z^-2) / ((1 + c) - c d z^-1
// + (c - 1) z^-2), c = cot(pi b), d = 2 cos(2 pi f0); unit gain and zero phase at f0.
std::vector<double> ButterworthBandPass(double f0, double b, std::size_t frames) {
    const double c = 1.0 / std::tan(std::numbers::pi * b);
    const double d = 2.0 * std::cos(2.0 * std::numbers::pi * f0);
    std::vector<double> y(frames);
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double x = n == 0 ? 1.0 : 0.0;
        y[n] = ((x - x2) + c * d * y1 - (c - 1.0) * y2) / (1.0 + c);
        x2 = x1, x1 = x, y2 = y1, y1 = y[n];
    }
    return y;
}

TEST(BandPassCentre, FindsTheCentreOfAButterworthBandPassToAMillionthOfACent) {
    // From low (10 Hz at 44100 Hz) to near Nyquist, narrow and wide.
    for (const auto& [f0, bandwidth] :
         {std::pair{10.0 / 44100.0, 1.2 / 44100.0}, std::pair{200.0 / 44100.0, 23.8 / 44100.0},
          std::pair{0.1234567, 0.002}, std::pair{0.45, 0.01}}) {
        const std::size_t frames = std::size_t(40.0 / bandwidth); // rings to about -110 dB
        const double centre = BandPassCentre(ButterworthBandPass(f0, bandwidth, frames));
        // A millionth of a cent is a ratio of 2^(1e-8/12).
        EXPECT_NEAR(centre / f0, 1.0, 6e-10) << f0;
    }
}

TEST(BandPassCentre, RefusesWhatIsNoUnitGainBandPass) {
    std::vector<double> halfGain = ButterworthBandPass(0.01, 0.001, 60000);
    for (double& sample : halfGain)
        sample *= 0.5;
    EXPECT_LT(BandPassCentre(halfGain), 0.0);
    EXPECT_LT(BandPassCentre(std::vector<double>(100, 0.0)), 0.0);
}

} // namespace
