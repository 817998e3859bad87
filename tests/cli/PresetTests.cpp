// Preset files: the state dictionary converts to an XML property list and back unchanged, and a
// preset saved by one run of corvane puts another run into the same state.
#include "CliTestSupport.h"
#include "PresetFile.h"
#include "ToolkitError.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Converts effect state dictionaries to property list text and back, first in memory and then
// through whole runs of the program. A dictionary built by hand must survive the round trip, and a
// table of damaged texts must each be refused with a preset error that names its source. The later
// tests run the program in a scratch folder, load a preset that an earlier run saved or the test
// wrote, and compare the samples, files or messages that result. Core Foundation objects that are
// created sit in owning wrappers, while dictionary lookups return borrowed pointers that must not
// outlive their dictionary.
CFOwned<CFNumberRef> Number(std::int32_t value) {
    return CFOwned<CFNumberRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value));
}

// A state like the unit's, with every kind of value a state may hold.
CFOwned<CFDictionaryRef> SampleState() {
    // The type callbacks make the dictionary retain its values and compare them by content.
    // Without them the temporaries stored below would dangle, and CFEqual would compare pointers.
    // A capacity of 0 sets no limit on the number of entries.
    CFOwned<CFMutableDictionaryRef> state(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    // The temporary number is released at the end of this statement; the dictionary's own retain
    // keeps it alive.
    CFDictionarySetValue(state.get(), CFSTR("version"), Number(0).get());
    CFDictionarySetValue(state.get(), CFSTR("type"), Number(1635083896).get());
    // A code with its top bit set is stored as a negative number.
    CFDictionarySetValue(state.get(), CFSTR("subtype"), Number(-2023406815).get());
    // Zero bytes at the start and in the middle, and a last byte of 0xff, would expose a
    // conversion that treats the blob as text.
    const UInt8 blob[] = {0, 0, 0, 0, 0x43, 0x48, 0, 0, 0xff};
    CFOwned<CFDataRef> data(CFDataCreate(kCFAllocatorDefault, blob, sizeof blob));
    CFDictionarySetValue(state.get(), CFSTR("data"), data.get());
    // The markup characters have to be escaped in XML and restored on reading, and the accented
    // letter checks the text encoding.
    CFDictionarySetValue(state.get(), CFSTR("name"), CFSTR("Bright <&> \"glass\" é"));
    // 0.1 has no exact binary form, so writing too few digits would bring back a different float.
    const float load = 0.1f;
    CFOwned<CFNumberRef> cpuLoad(CFNumberCreate(kCFAllocatorDefault, kCFNumberFloatType, &load));
    CFDictionarySetValue(state.get(), CFSTR("cpu-load"), cpuLoad.get());
    // Dictionaries nest two levels below the top: "element-name" holds "1", which holds "0", which
    // holds the string.
    CFOwned<CFMutableDictionaryRef> inner(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(inner.get(), CFSTR("0"), CFSTR("Left in"));
    CFOwned<CFMutableDictionaryRef> names(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(names.get(), CFSTR("1"), inner.get());
    CFDictionarySetValue(state.get(), CFSTR("element-name"), names.get());
    // The mutable owner gives up its reference and the new owner takes it over, so no extra retain
    // or release is needed.
    return CFOwned<CFDictionaryRef>(state.release());
}

TEST(PresetText, RoundTripsEveryKindOfValueUnchanged) {
    const CFOwned<CFDictionaryRef> state = SampleState();
    const std::string text = PresetText(state.get());
    EXPECT_NE(text.find("<plist version=\"1.0\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<integer>-2023406815</integer>"), std::string::npos) << text;
    const CFOwned<CFDictionaryRef> back = StateFromPresetText(text, "sample");
    // CFEqual compares contents through the nested dictionaries too, and the order of the keys
    // does not matter.
    EXPECT_TRUE(CFEqual(state.get(), back.get())) << text;
    float load = 0.0f;
    // Reads the number back as a 32-bit float, which must equal the original exactly, with no
    // tolerance.
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(back.get(), CFSTR("cpu-load"))),
                     kCFNumberFloatType, &load);
    EXPECT_EQ(load, 0.1f);
}

// `what` also becomes the test's name, so it may hold only letters, digits and underscores and
// must differ between rows. `text` is a std::string because one row builds its text at run time.
struct BadText {
    const char* what;
    std::string text;
    const char* messagePart;
};

// Names the case in test output (instead of its bytes).
void PrintTo(const BadText& c, std::ostream* out) {
    *out << c.what;
}

class PresetTextRefuses : public testing::TestWithParam<BadText> {};

TEST_P(PresetTextRefuses, WithAPresetError) {
    try {
        // The second argument is only a label here, as no such file exists; the message must
        // repeat it so that a user can tell which preset was refused.
        StateFromPresetText(GetParam().text, "bad.preset");
        FAIL() << "accepted";
    } catch (const ToolkitError& error) {
        // The kind matters as well as the text: a preset error is expected whether the XML itself
        // is broken or it holds a value that a state cannot.
        EXPECT_EQ(error.Kind(), ErrorKind::kPreset);
        EXPECT_NE(std::strstr(error.what(), GetParam().messagePart), nullptr) << error.what();
        EXPECT_NE(std::strstr(error.what(), "bad.preset"), nullptr) << error.what();
    }
}

// Apart from the rows that are empty, not XML or cut off, each text breaks one rule, so that the
// message part can show which check refused it. The number 18446744073709551616 is 2^64, one more
// than the largest unsigned 64-bit value, and "QUJ" has three characters where base64 needs groups
// of four. The date sits under "when", a key with no exemption; a date under "render-quality" is
// accepted in a later test.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetTextRefuses,
    testing::Values(
        BadText{"empty", "", "empty"}, BadText{"not_xml", "name = Bright", "not a property list"},
        BadText{"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>name</key>",
                "malformed or truncated"},
        BadText{"array_at_top",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer>"
                "</array></plist>",
                "no dictionary"},
        BadText{"nested_too_deeply",
                [] {
                    // The 40 arrays are opened and closed in equal number inside the dictionary,
                    // so the text is well formed and only its depth can be the reason for refusal.
                    std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                       "<key>deep</key>";
                    for (int level = 0; level < 40; ++level)
                        text += "<array>";
                    for (int level = 0; level < 40; ++level)
                        text += "</array>";
                    return text + "</dict></plist>";
                }(),
                "too deeply"},
        BadText{"date_value",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>when</key>"
                "<date>2020-01-01T00:00:00Z</date></dict></plist>",
                "date"},
        // libplist would read this as an empty blob.
        BadText{"data_not_base64",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>data</key>"
                "<data>!!!!</data></dict></plist>",
                "not base64"},
        BadText{"data_cut_inside_a_group",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>data</key>"
                "<data>QUJ</data></dict></plist>",
                "not base64"},
        // libplist would read this as 0.
        BadText{"integer_with_letters",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>version</key>"
                "<integer>0abc</integer></dict></plist>",
                "not a whole number"},
        BadText{"integer_beyond_64_bits",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>version</key>"
                "<integer>18446744073709551616</integer></dict></plist>",
                "not a whole number"},
        // Declarations could define entities that hide markup from the nesting scan.
        BadText{"document_type_with_declarations",
                "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"</array>\">]>"
                "<plist version=\"1.0\"><dict/></plist>",
                "document type of its own"},
        // A reader that ends the tag at the first '>' would see a close here.
        BadText{"attribute_holding_markup",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>"
                "<array x=\"></array>\"></array></dict></plist>",
                "markup in an attribute"},
        BadText{"nul_character_reference",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a&#x00;b</key>"
                "<string>c</string></dict></plist>",
                "NUL"},
        BadText{"close_of_what_was_not_opened",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><array>"
                "</dict></array></plist>",
                "closes what it did not open"}),
    [](const testing::TestParamInfo<BadText>& param) { return std::string(param.param.what); });

// The unit never reads "type" and skips "render-quality" and "cpu-load" unless they are numbers,
// so a value there of a kind the state cannot hold is left out instead of refusing the preset.
TEST(PresetText, KeysTheUnitSkipsMayHoldAnyKind) {
    // A boolean or a date stands under each of the three skipped keys, and an ordinary string
    // under "name" shows that the rest of the preset is still read.
    const std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                             "<key>type</key><true/>"
                             "<key>render-quality</key><date>2020-01-01T00:00:00Z</date>"
                             "<key>cpu-load</key><false/>"
                             "<key>name</key><string>Kept</string></dict></plist>";
    const CFOwned<CFDictionaryRef> state = StateFromPresetText(text, "skipped.preset");
    // A count of 1 shows that the three odd values were dropped together with their keys, not
    // stored in some converted form.
    EXPECT_EQ(CFDictionaryGetCount(state.get()), 1);
    EXPECT_TRUE(CFDictionaryContainsKey(state.get(), CFSTR("name")));
}

TEST(PresetText, ValidDataAndIntegersInEveryWrittenFormRead) {
    // Line breaks and tabs inside the data are ignored: "QUJD" decodes to ABC and "RA==" to D. The
    // empty data element only has to be accepted, unlike data that is not base64, which is
    // refused.
    const std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                             "<key>data</key><data>\n\tQUJD\n\tRA==\n</data>"
                             "<key>empty</key><data></data>"
                             "<key>negative</key><integer> -2147483648 </integer>"
                             "<key>hexadecimal</key><integer>0x10</integer></dict></plist>";
    const CFOwned<CFDictionaryRef> state = StateFromPresetText(text, "forms.preset");
    const auto data = static_cast<CFDataRef>(CFDictionaryGetValue(state.get(), CFSTR("data")));
    // Stops the test here if the key is absent, because the calls below would be given a null
    // reference.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                          std::size_t(CFDataGetLength(data))),
              "ABCD");
    std::int32_t value = 0;
    // The spaces around the number are allowed, and the value is the smallest that a signed 32-bit
    // integer can hold.
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(state.get(), CFSTR("negative"))),
                     kCFNumberSInt32Type, &value);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so negating that
    // literal would give a wider type.
    EXPECT_EQ(value, -2147483647 - 1);
    CFNumberGetValue(
        static_cast<CFNumberRef>(CFDictionaryGetValue(state.get(), CFSTR("hexadecimal"))),
        kCFNumberSInt32Type, &value);
    // The 0x prefix is honoured: 0x10 is 16, not 10 and not an error.
    EXPECT_EQ(value, 16);
}

TEST(PresetRoundTrip, APresetSavedByOneRunRendersTheSameInAnother) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {2, 44100, 0, TestSignal(2, 4000)});
    // File names are relative because the program runs in the scratch folder. The settings are
    // changed from their defaults, so a preset that lost them all would give another render.
    const ProgramRun save = RunCorvane(
        {"render",  "in.wav",        "first.wav",    "--fundamental", "330", "--scale",
         "octaves", "--filters",     "12",           "--bandwidth",   "25",  "--filter-type",
         "biquad",  "--mix",         "80",           "--gain",        "4",   "--preset-name",
         "Bright",  "--save-preset", "bright.preset"},
        folder.Path());
    // A fatal check, since everything below needs the files that this run writes.
    ASSERT_EQ(save.exitCode, 0) << save.err;

    // No parameter options are given here, so the settings can come only from the preset. Saving
    // again in the same run lets the two preset files be compared.
    const ProgramRun restore = RunCorvane({"render", "in.wav", "second.wav", "--preset",
                                           "bright.preset", "--save-preset", "again.preset"},
                                          folder.Path());
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    // Samples are compared exactly: the restored settings must be the same values, not merely
    // close ones.
    EXPECT_EQ(ReadAudio(folder / "second.wav").samples, ReadAudio(folder / "first.wav").samples);
    // Restoring kept the name, and saving again gives the same file.
    EXPECT_EQ(ReadText(folder / "again.preset"), ReadText(folder / "bright.preset"));

    const CFOwned<CFDictionaryRef> state = ReadPresetFile(folder / "bright.preset");
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(state.get(), CFSTR("name")), CFSTR("Bright")));
    // The defaults' render differs, so the preset carried the settings.
    EXPECT_NE(ReadAudio(folder / "first.wav").samples,
              ReferenceRender(ReadAudio(folder / "in.wav"), 512, {}));
}

TEST(PresetRoundTrip, OptionsApplyAfterThePresetAndTheNameDefaultsToUntitled) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 3000)});
    // Saves a preset with 12 filters and no `--preset-name`, which is what makes the default name
    // appear in the file.
    ASSERT_EQ(
        RunCorvane({"render", "in.wav", "a.wav", "--filters", "12", "--save-preset", "a.preset"},
                   folder.Path())
            .exitCode,
        0);
    // The gain is given only on the command line and the filter count only in the preset. "-6"
    // must be read as the option's value although it begins with a dash.
    const ProgramRun run = RunCorvane(
        {"render", "in.wav", "b.wav", "--preset", "a.preset", "--gain", "-6"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio input = ReadAudio(folder / "in.wav");
    // The expected render has both settings. It would differ if loading the preset reset the gain,
    // or if giving an option discarded the preset's filters.
    EXPECT_EQ(ReadAudio(folder / "b.wav").samples,
              ReferenceRender(input, 512, {{kFiltersID, 12.0f}, {kGainID, -6.0f}}));
    const CFOwned<CFDictionaryRef> state = ReadPresetFile(folder / "a.preset");
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(state.get(), CFSTR("name")), CFSTR("Untitled")));
}

TEST(PresetRefusal, TheEffectsRefusalIsNamedAndLeavesNoOutput) {
    struct Refused {
        const char* entries;
        const char* status;
    };
    // The first row fails on its version number. The second has version 0, which is accepted
    // elsewhere, so the refusal comes from its data.
    for (const Refused& c : {Refused{"<key>version</key><integer>1</integer>",
                                     "kAudioUnitErr_InvalidPropertyValue (-10851)"},
                             // One record for scope 9, which no unit has.
                             Refused{"<key>version</key><integer>0</integer><key>data</key>"
                                     "<data>AAAACQAAAAAAAAAA</data>",
                                     "kAudioUnitErr_InvalidScope (-10866)"}}) {
        // A new folder for each row keeps one row's files out of the next row's listing.
        ScratchFolder folder;
        WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 1000)});
        // The effect's own codes are added so that the preset is not turned away as belonging to
        // another effect before the entry under test is reached.
        WriteText(folder / "refused.preset", PresetWith(c.entries + kOwnCodes));
        // Asks for a saved preset as well as audio, so the listing below shows that neither is
        // left behind.
        const ProgramRun run = RunCorvane({"render", "in.wav", "out.wav", "--preset",
                                           "refused.preset", "--save-preset", "saved.preset"},
                                          folder.Path());
        EXPECT_EQ(run.exitCode, 4) << run.err;
        // The message must carry both the status name and its number, as well as the preset's file
        // name, so the cause can be traced to the effect and to the file.
        EXPECT_NE(run.err.find(c.status), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("refused.preset"), std::string::npos) << run.err;
        // The lists are compared in order, so the expected names are written alphabetically.
        EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.wav", "refused.preset"}));
    }
}

} // namespace
