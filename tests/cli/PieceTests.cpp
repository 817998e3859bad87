// corvane's pieces on their own: reading option values and naming notes.
#include "NoteNames.h"
#include "ParameterValues.h"
#include "ToolkitError.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Feeds text to the option value and scheduled change parsers, and frequencies to the note namer,
// all by direct calls without running the program. Two parameter descriptions built by hand stand
// for the two ways a value is read: a menu of named entries and a numeric range. The change parser
// gets both in one list, so it has to pick the parameter by name before it can read the value.
// Each test builds its own descriptions, so nothing carries over between tests.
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

// The id differs from the menu's, so a scheduled change shows which parameter it found. With no
// value strings, text can only be read as a number.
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

// `menu` picks which of the two descriptions the text is parsed against.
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
            // This failure does not end the test, so the remaining rows are still tried.
            ADD_FAILURE() << "accepted \"" << c.text << "\"";
        } catch (const ToolkitError& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::kBadOption);
            EXPECT_NE(std::strstr(error.what(), c.messagePart), nullptr) << error.what();
            // Even a plain "not a number" message has to name the parameter, here by its display
            // name and not its option spelling.
            EXPECT_NE(std::strstr(error.what(), parameter.summary.name.c_str()), nullptr)
                << error.what();
        }
    }
}

TEST(ScheduledChange, ReadsFrameNameAndValue) {
    const std::vector<ParameterOption> parameters{MenuParameter(), NumberParameter()};
    // The digits before the colon give the frame, "scale" selects id 2, and "fifths" is the menu
    // entry at index 1, hence 1.0.
    const ScheduledChange byOption = ParseScheduledChange(parameters, "44100:scale=fifths");
    EXPECT_EQ(byOption.frame, 44100);
    EXPECT_EQ(byOption.id, 2u);
    EXPECT_EQ(byOption.value, 1.0f);
    // Leading dashes and a capital letter in the name are accepted, and frame 0 is a valid
    // position.
    const ScheduledChange byName = ParseScheduledChange(parameters, "0:--Bandwidth=50");
    EXPECT_EQ(byName.id, 4u);
    EXPECT_EQ(byName.value, 50.0f);
    // In order: a negative frame, a frame that is no number, no colon, no equals sign, an unknown
    // name, and a value above the menu's maximum of 2.
    for (const char* bad :
         {"-1:scale=1", "x:scale=1", "10scale=1", "10:scale", "10:tempo=1", "10:scale=9"})
        EXPECT_THROW(ParseScheduledChange(parameters, bad), ToolkitError) << bad;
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
        // Cents are positive above the note and negative below it: 1200 * log2(1000 / 987.77) is
        // about 21.31. The tolerance allows for expected values rounded to two decimals.
        const NearestNote note = NearestNoteTo(c.frequency);
        EXPECT_EQ(note.name, c.name) << c.frequency;
        EXPECT_NEAR(note.cents, c.cents, 0.01) << c.frequency;
    }
}

} // namespace
