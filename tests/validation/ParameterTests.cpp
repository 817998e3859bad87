// Parameters and properties as a validator sees them: every value the unit publishes reads back
// exactly and survives the host's life-cycle calls; descriptions, menus and sizes agree with each
// other; no property read writes past the size the unit reported.
#include "GuardedBuffer.h"
#include "ValidationRig.h"
#include "cf/PropertyList.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <set>

namespace corvane::validation {
namespace {

// Holds what the unit publishes about itself against what it does. The tests take IDs, ranges and
// defaults from a ParameterCatalogue read from the unit, so nothing here has to be kept in step
// with a table of parameters. Value checks collect one float per parameter in catalogue order and
// pass them to ExpectValues, which reads each back through Read. The property sweep instead asks
// for sizes first, reads into guarded buffers, and passes successful results to ReleaseValue.
constexpr double kRate = 44100.0;

AudioUnitParameterValue Read(host::AudioUnitInstance& ioUnit, AudioUnitParameterID inID) {
    // Starts as NaN so that a call which fails and writes nothing cannot be mistaken for a
    // parameter that really holds zero.
    AudioUnitParameterValue value = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ioUnit.GetParameter(inID, kAudioUnitScope_Global, 0, &value), noErr) << "ID " << inID;
    return value;
}

// Exactly, bit for bit: the unit stores the float it is given.
void ExpectValues(host::AudioUnitInstance& ioUnit, const ParameterCatalogue& inCatalogue,
                  const std::vector<float>& inValues, const char* inAfter) {
    // Values and parameters are paired by index alone: inValues must follow the order of
    // inCatalogue.All() and be no longer than it.
    for (std::size_t i = 0; i < inValues.size(); ++i) {
        const auto& parameter = inCatalogue.All()[i];
        // Comparing the bits is stricter than comparing floats: 0.0 and -0.0 are equal as floats,
        // but their bits are 0x00000000 and 0x80000000.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(Read(ioUnit, parameter.id)),
                  std::bit_cast<std::uint32_t>(inValues[i]))
            << parameter.name << " after " << inAfter;
    }
}

TEST(Parameters, ANewInstanceHoldsTheDefaultsItPublishes) {
    auto unit = OpenUnit();
    const ParameterCatalogue catalogue(*unit);
    // With an empty catalogue the loops would check nothing and the test would pass, so this stops
    // it first.
    ASSERT_FALSE(catalogue.All().empty());
    std::vector<float> defaults;
    for (const auto& parameter : catalogue.All())
        defaults.push_back(parameter.defaultValue);
    ExpectValues(*unit, catalogue, defaults, "opening");
}

// Which published value every parameter is set to in one round.
enum class Published { Minimum, Default, Maximum };

class EveryParameterAt : public testing::TestWithParam<Published> {};

// All parameters are set together before the unit is initialized, then read again after each
// life-cycle call. The label passed to ExpectValues names the call after which a value changed.
TEST_P(EveryParameterAt, ReadsBackUnchangedAcrossResetUninitializeAndInitialize) {
    auto unit = OpenUnit(kRate, 2);
    const ParameterCatalogue catalogue(*unit);
    std::vector<float> values;
    for (const auto& parameter : catalogue.All()) {
        // Anything that is neither Minimum nor Maximum falls through to the default, so a new
        // enumerator would need its own branch here and in the naming function below.
        const float value = GetParam() == Published::Minimum   ? parameter.minValue
                            : GetParam() == Published::Maximum ? parameter.maxValue
                                                               : parameter.defaultValue;
        ASSERT_EQ(unit->SetParameter(parameter.id, kAudioUnitScope_Global, 0, value), noErr)
            << parameter.name;
        // Pushed in catalogue order, as ExpectValues requires.
        values.push_back(value);
    }
    ExpectValues(*unit, catalogue, values, "setting");
    ASSERT_EQ(unit->Initialize(), noErr);
    ExpectValues(*unit, catalogue, values, "initialize");

    // Rendering reads the values, it does not write them.
    GuardedRenderer renderer(*unit, 2, 512, InputMode::Copy, OutputMode::Separate);
    auto random = RandomStream("ReadsBackUnchanged");
    // Four blocks of 512 frames are 2048 frames, about 46 ms at 44100 Hz.
    for (int block = 0; block < 4; ++block) {
        for (std::uint32_t channel = 0; channel < 2; ++channel)
            FillNoise(random, renderer.Input(channel));
        ASSERT_EQ(renderer.Render(512), noErr);
    }
    ExpectValues(*unit, catalogue, values, "rendering");
    // Reset may clear the state of the sound, but the parameters belong to the host and must
    // outlast it.
    ASSERT_EQ(unit->Reset(), noErr);
    ExpectValues(*unit, catalogue, values, "reset");
    ASSERT_EQ(unit->Uninitialize(), noErr);
    ExpectValues(*unit, catalogue, values, "uninitialize");
    ASSERT_EQ(unit->Initialize(), noErr);
    ExpectValues(*unit, catalogue, values, "initializing again");
    EXPECT_TRUE(renderer.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Published, EveryParameterAt,
                         testing::Values(Published::Minimum, Published::Default,
                                         Published::Maximum),
                         [](const testing::TestParamInfo<Published>& inInfo) {
                             // These become part of the test names, which must be unique and may
                             // hold only letters, digits and underscores.
                             return inInfo.param == Published::Minimum   ? "Minimum"
                                    : inInfo.param == Published::Maximum ? "Maximum"
                                                                         : "Default";
                         });

TEST(Parameters, DescriptionsAreCompleteAndAgreeWithEachOther) {
    auto unit = OpenUnit();
    const ParameterCatalogue catalogue(*unit);
    std::set<AudioUnitParameterID> ids;
    std::set<std::string> names;
    for (const auto& parameter : catalogue.All()) {
        SCOPED_TRACE(parameter.name);
        // insert returns a pair whose second member is false when the element was already in the
        // set, so one call both records the ID and detects a duplicate.
        EXPECT_TRUE(ids.insert(parameter.id).second)
            << "the list names ID " << parameter.id << " twice";
        EXPECT_FALSE(parameter.name.empty());
        EXPECT_TRUE(names.insert(parameter.name).second) << "two parameters share a name";
        // Needed beside the comparisons below: an infinite maximum would pass them all and still
        // be useless as a range.
        EXPECT_TRUE(std::isfinite(parameter.minValue) && std::isfinite(parameter.maxValue) &&
                    std::isfinite(parameter.defaultValue));
        // Strictly less, so a parameter with only one possible value counts as an error; the
        // default may lie on either end.
        EXPECT_LT(parameter.minValue, parameter.maxValue);
        EXPECT_GE(parameter.defaultValue, parameter.minValue);
        EXPECT_LE(parameter.defaultValue, parameter.maxValue);
        EXPECT_TRUE(parameter.flags & kAudioUnitParameterFlag_IsReadable);
        EXPECT_TRUE(parameter.flags & kAudioUnitParameterFlag_IsWritable);
        if (parameter.unit == kAudioUnitParameterUnit_Indexed) {
            // Whole numbers only: a host steps through them one by one.
            EXPECT_EQ(parameter.minValue, std::floor(parameter.minValue));
            EXPECT_EQ(parameter.maxValue, std::floor(parameter.maxValue));
            EXPECT_EQ(parameter.defaultValue, std::floor(parameter.defaultValue));
        }
        if (!parameter.valueStrings.empty()) {
            // A menu names every value of its range, each entry once.
            EXPECT_EQ(parameter.unit, kAudioUnitParameterUnit_Indexed);
            // Both ends count, hence the 1: a range from 0 to 10 needs 11 entries. The sum is done
            // in double so that it is not rounded to float.
            EXPECT_EQ(double(parameter.valueStrings.size()),
                      double(parameter.maxValue) - double(parameter.minValue) + 1.0);
            // A set keeps one of each string, so its size equals that of the list only when no
            // entry is repeated.
            const std::set<std::string> entries(parameter.valueStrings.begin(),
                                                parameter.valueStrings.end());
            EXPECT_EQ(entries.size(), parameter.valueStrings.size());
            EXPECT_EQ(entries.count(""), 0u);
        }
    }
}

TEST(Parameters, TheCStringNameMatchesTheNameString) {
    auto unit = OpenUnit();
    const ParameterCatalogue catalogue(*unit);
    for (const auto& parameter : catalogue.All()) {
        AudioUnitParameterInfo info{};
        // For this property the element argument carries the parameter ID.
        ASSERT_EQ(unit->GetPropertyValue(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                         parameter.id, info),
                  noErr);
        // The flag says that cfNameString is filled in, so it has to hold before the reference is
        // used below.
        ASSERT_TRUE(info.flags & kAudioUnitParameterFlag_HasCFNameString);
        EXPECT_EQ(std::string(info.name), parameter.name);
        EXPECT_EQ(info.name[sizeof(info.name) - 1], '\0');
        // Only with this flag does the caller own the string. Releasing it without the flag would
        // take away a reference that the unit still counts on.
        if (info.flags & kAudioUnitParameterFlag_CFNameRelease) CFRelease(info.cfNameString);
    }
}

TEST(Parameters, UnknownIdentifiersAndScopesAreRefused) {
    auto unit = OpenUnit();
    const ParameterCatalogue catalogue(*unit);
    // Ends one above the largest published ID, which no parameter can have: with IDs 0, 3 and 7 it
    // would be 8.
    AudioUnitParameterID unknown = 0;
    for (const auto& parameter : catalogue.All())
        unknown = std::max(unknown, parameter.id + 1);
    AudioUnitParameterValue value = 0.0f;
    EXPECT_NE(unit->GetParameter(unknown, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_NE(unit->SetParameter(unknown, kAudioUnitScope_Global, 0, 1.0f), noErr);
    EXPECT_NE(unit->GetParameter(0, kAudioUnitScope_Global, 1, &value), noErr) << "element 1";
    EXPECT_NE(unit->GetParameter(0, 99, 0, &value), noErr) << "scope 99";
    AudioUnitParameterInfo info{};
    EXPECT_NE(unit->GetPropertyValue(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                     unknown, info),
              noErr);
    // The input and output scopes publish no parameters of their own.
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        // Preset to a value that is not zero, so the check below passes only if the unit itself
        // writes the size.
        UInt32 size = 99;
        // A null data pointer asks for the size alone. An empty list is a success with size 0, not
        // an error.
        EXPECT_EQ(unit->GetProperty(kAudioUnitProperty_ParameterList, scope, 0, nullptr, &size),
                  noErr);
        EXPECT_EQ(size, 0u) << "scope " << scope;
    }
}

// Releases what a successful read of a property hands the caller.
void ReleaseValue(AudioUnitPropertyID inID, const void* inData) {
    // Call it only after a successful read, with at least the full value in inData. The cases are
    // grouped by what the bytes are: a single Core Foundation reference, or a preset with one
    // inside.
    switch (inID) {
    case kAudioUnitProperty_ClassInfo:
    case kAudioUnitProperty_ParameterValueStrings:
    case kAudioUnitProperty_FactoryPresets:
    case kAudioUnitProperty_ElementName: {
        CFTypeRef value;
        // The bytes come out of a float buffer, so they are copied into a variable of the right
        // type instead of being read through a cast pointer.
        std::memcpy(&value, inData, sizeof(value));
        // CFRelease must not be given null, and the unit may answer with no object.
        if (value) CFRelease(value);
        break;
    }
    // The preset is a plain struct copied by value; only the name in it is a reference to give
    // back.
    case kAudioUnitProperty_PresentPreset: {
        AUPreset preset;
        std::memcpy(&preset, inData, sizeof(preset));
        if (preset.presetName) CFRelease(preset.presetName);
        break;
    }
    default:
        break;
    }
}

// Asks for each combination of property, scope and element twice, before and after Initialize.
// With 129 IDs, 4 scopes and 2 elements that is 1032 queries a pass and 2064 in all.
TEST(Properties, EveryReadFitsTheSizeTheUnitReportsAndNoMore) {
    auto unit = OpenUnit(kRate, 2);
    std::vector<AudioUnitPropertyID> ids;
    for (AudioUnitPropertyID id = 0; id < 128; ++id)
        ids.push_back(id);
    ids.push_back(kAudioUnitProperty_ComponentDescription);
    int answered = 0;
    // The order matters, as both passes use the same unit: false has to come first, while it is
    // still uninitialized.
    for (bool initialized : {false, true}) {
        if (initialized) {
            ASSERT_EQ(unit->Initialize(), noErr);
        }
        for (const AudioUnitPropertyID id : ids) {
            for (AudioUnitScope scope = 0; scope < 4; ++scope) {
                // Element 5 is the "Filter type" parameter for the value strings.
                for (AudioUnitElement element : {0u, 5u}) {
                    UInt32 size = 0;
                    Boolean writable = false;
                    // A refusal is a proper answer here, since most numbers in the sweep need not
                    // exist in a given scope or element. Only combinations the unit claims to know
                    // are checked further.
                    if (unit->GetPropertyInfo(id, scope, element, &size, &writable) != noErr) {
                        continue;
                    }
                    SCOPED_TRACE(testing::Message() << "property " << id << ", scope " << scope
                                                    << ", element " << element);
                    ++answered;
                    // One byte short: refused, and nothing written.
                    if (size > 0) {
                        // Only for sizes above zero: size - 1 is unsigned and would wrap round to
                        // the largest UInt32.
                        GuardedBuffer shortBuffer(size);
                        UInt32 shortSize = size - 1;
                        EXPECT_NE(
                            unit->GetProperty(id, scope, element, shortBuffer.Data(), &shortSize),
                            noErr);
                        EXPECT_TRUE(shortBuffer.GuardsIntact());
                    }
                    // The size the unit reported: exactly that much written. The buffer holds
                    // whole floats; the guard starts right after the reported size when it is a
                    // multiple of 4, as every property of this interface is.
                    EXPECT_EQ(size % sizeof(float), 0u);
                    // Rounds bytes up to whole floats: 8 bytes give 2 floats, and 9 would give 3.
                    GuardedBuffer buffer((size + sizeof(float) - 1) / sizeof(float));
                    // The size goes in as the room available and comes back as the amount written,
                    // so it needs a copy that leaves the reported size intact for the comparison.
                    UInt32 ioSize = size;
                    const OSStatus status =
                        unit->GetProperty(id, scope, element, buffer.Data(), &ioSize);
                    // Checked whatever the status, because a read that fails must not write past
                    // the end either.
                    EXPECT_TRUE(buffer.GuardsIntact());
                    // A failed read is accepted, but its buffer may hold no valid reference, so
                    // the release belongs inside this branch.
                    if (status == noErr) {
                        EXPECT_EQ(ioSize, size);
                        ReleaseValue(id, buffer.Data());
                    }
                }
            }
        }
    }
    // Without a lower bound the test would also pass if the unit refused every query and the body
    // never ran.
    EXPECT_GT(answered, 10);
}

} // namespace
} // namespace corvane::validation
