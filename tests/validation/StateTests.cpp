// The saved state as hosts use it: a state saved, the parameters changed, the state restored and
// saved again gives the very same dictionary, byte for byte; and a state restored before
// initialize (as hosts do when they open a document) survives initialize and sounds as saved.
#include "ValidationRig.h"
#include "cf/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <string>

namespace corvane::validation {
namespace {

// Every unit in these tests is opened with this rate and channel count, so the outputs of two
// instances can be compared sample for sample.
constexpr double kRate = 44100.0;
constexpr std::uint32_t kChannels = 2;

// unique_ptr calls its deleter only for a non-null pointer. That matters here because CFRelease
// must not be given null, and an empty OwnedValue is what a failed save leaves behind.
struct Releaser {
    void operator()(CFTypeRef inValue) const noexcept { CFRelease(inValue); }
};
using OwnedValue = std::unique_ptr<const void, Releaser>;

// The caller owns the dictionary that a class info read returns, so it goes straight into an
// OwnedValue. The check is an EXPECT because a gtest ASSERT cannot be used in a function that
// returns a value; callers therefore assert that the result is not null before using it.
OwnedValue Save(host::AudioUnitInstance& ioUnit) {
    CFPropertyListRef state = nullptr;
    EXPECT_EQ(
        ioUnit.GetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state),
        noErr);
    return OwnedValue(state);
}

// The state is only lent to the unit: the OwnedValue keeps its reference, so the same dictionary
// can still be compared after the restore.
OSStatus Restore(host::AudioUnitInstance& ioUnit, const OwnedValue& inState) {
    const CFPropertyListRef state = inState.get();
    return ioUnit.SetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state);
}

std::string TextOf(CFStringRef inString) {
    // CFStringGetLength counts UTF-16 units, not bytes, and the maximum size leaves out the
    // terminator, hence the extra 1. The preset name "Round trip été" has 14 units but takes 16
    // bytes in UTF-8, 17 with its terminator.
    std::vector<char> text(std::size_t(CFStringGetMaximumSizeForEncoding(
                               CFStringGetLength(inString), kCFStringEncodingUTF8)) +
                           1);
    if (!CFStringGetCString(inString, text.data(), CFIndex(text.size()), kCFStringEncodingUTF8)) {
        return "<not UTF-8>";
    }
    // The string is built up to the terminator, so the unused end of the oversized buffer does not
    // get into it.
    return text.data();
}

void AppendBytes(std::vector<std::uint8_t>& ioBytes, const void* inData, std::size_t inLength) {
    const auto* bytes = static_cast<const std::uint8_t*>(inData);
    ioBytes.insert(ioBytes.end(), bytes, bytes + inLength);
}

// A property list written out as bytes that do not depend on the order a dictionary keeps:
// every value tagged with its kind, numbers with their stored type and bits, dictionaries with
// their entries sorted by key. Two lists give the same bytes exactly when they hold the same.
void Flatten(CFTypeRef inValue, std::vector<std::uint8_t>& ioBytes) {
    // CFGetTypeID needs a real object, so a null state must be caught before it gets here.
    const CFTypeID type = CFGetTypeID(inValue);
    if (type == CFDictionaryGetTypeID()) {
        const auto dictionary = static_cast<CFDictionaryRef>(inValue);
        const auto count = std::size_t(CFDictionaryGetCount(dictionary));
        std::vector<const void*> keys(count), values(count);
        // Keys and values come back as parallel arrays of borrowed references: entry i of one
        // belongs to entry i of the other, and none is released here.
        CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
        // Keyed by the flattened key's bytes held in a string (g++ 12 at -O3 warns falsely on
        // comparing byte vectors as map keys).
        std::map<std::string, std::vector<std::uint8_t>> sorted;
        for (std::size_t i = 0; i < count; ++i) {
            std::vector<std::uint8_t> key, value;
            // The key is flattened like any other value, so its tag and length take part in the
            // sorting: "b" comes before "ab" because its length is smaller. Any fixed order will
            // do, as long as both dictionaries get the same one.
            Flatten(keys[i], key);
            Flatten(values[i], value);
            sorted.emplace(std::string(key.begin(), key.end()), std::move(value));
        }
        ioBytes.push_back('D');
        AppendBytes(ioBytes, &count, sizeof(count));
        for (const auto& [key, value] : sorted) {
            ioBytes.insert(ioBytes.end(), key.begin(), key.end());
            ioBytes.insert(ioBytes.end(), value.begin(), value.end());
        }
    } else if (type == CFStringGetTypeID()) {
        const std::string text = TextOf(static_cast<CFStringRef>(inValue));
        ioBytes.push_back('S');
        const std::size_t length = text.size();
        // The length keeps neighbouring values apart. Without it the strings "a" and "b" in a row
        // would give SaSb, the same bytes as the single string "aSb".
        AppendBytes(ioBytes, &length, sizeof(length));
        AppendBytes(ioBytes, text.data(), length);
    } else if (type == CFDataGetTypeID()) {
        const auto data = static_cast<CFDataRef>(inValue);
        const auto length = std::size_t(CFDataGetLength(data));
        ioBytes.push_back('B');
        AppendBytes(ioBytes, &length, sizeof(length));
        AppendBytes(ioBytes, CFDataGetBytePtr(data), length);
    } else if (type == CFNumberGetTypeID()) {
        const auto number = static_cast<CFNumberRef>(inValue);
        const CFNumberType numberType = CFNumberGetType(number);
        // Zeroed because a number narrower than eight bytes fills only the front of the array; a
        // 32-bit value leaves the last four bytes untouched, and stray stack contents there would
        // make equal numbers differ.
        std::uint8_t bits[8] = {};
        // Asking for the number's own type copies it without conversion, so no precision is lost
        // before the comparison.
        CFNumberGetValue(number, numberType, bits);
        ioBytes.push_back('N');
        AppendBytes(ioBytes, &numberType, sizeof(numberType));
        AppendBytes(ioBytes, bits, sizeof(bits));
    } else {
        ioBytes.push_back('?');
    }
}

std::vector<std::uint8_t> Flattened(const OwnedValue& inState) {
    std::vector<std::uint8_t> bytes;
    Flatten(inState.get(), bytes);
    return bytes;
}

// Every parameter somewhere in its range, and a preset name of the test's choosing.
std::vector<float> SetRandomState(host::AudioUnitInstance& ioUnit,
                                  const ParameterCatalogue& inCatalogue, std::mt19937_64& ioRandom,
                                  const char* inPresetName) {
    // Collected in catalogue order, the order ReadValues also uses, so the two vectors can be
    // compared index by index.
    std::vector<float> values;
    for (const auto& parameter : inCatalogue.All()) {
        // Indexed parameters are not rounded to whole numbers here, so fractional settings have to
        // survive the round trip too.
        const float value = Uniform(ioRandom, parameter.minValue, parameter.maxValue);
        EXPECT_EQ(ioUnit.SetParameter(parameter.id, kAudioUnitScope_Global, 0, value), noErr);
        values.push_back(value);
    }
    const CFStringRef name =
        CFStringCreateWithCString(kCFAllocatorDefault, inPresetName, kCFStringEncodingUTF8);
    // A negative preset number marks a user preset, which carries a name of its own rather than
    // one from the factory list.
    const AUPreset preset{-1, name};
    EXPECT_EQ(ioUnit.SetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                      preset),
              noErr);
    // The preset struct holds the name without owning it, so the release has to wait until the
    // property call has read it.
    CFRelease(name);
    return values;
}

std::vector<float> ReadValues(host::AudioUnitInstance& ioUnit,
                              const ParameterCatalogue& inCatalogue) {
    std::vector<float> values;
    for (const auto& parameter : inCatalogue.All()) {
        AudioUnitParameterValue value = 0.0f;
        EXPECT_EQ(ioUnit.GetParameter(parameter.id, kAudioUnitScope_Global, 0, &value), noErr);
        values.push_back(value);
    }
    return values;
}

TEST(State, SaveChangeRestoreAndSaveAgainGivesTheSameDictionaryByteForByte) {
    // One stream runs through all 20 rounds, so each round draws new values while the whole
    // sequence stays repeatable.
    auto random = RandomStream("StateRoundTrip");
    for (const bool initialized : {false, true}) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(testing::Message()
                         << (initialized ? "initialized" : "uninitialized") << ", round " << round);
            auto unit = OpenUnit(kRate, kChannels);
            const ParameterCatalogue catalogue(*unit);
            if (initialized) {
                ASSERT_EQ(unit->Initialize(), noErr);
            }
            const std::vector<float> saved =
                SetRandomState(*unit, catalogue, random, "Round trip \u00e9t\u00e9");
            const OwnedValue first = Save(*unit);
            ASSERT_NE(first, nullptr);

            // New values and another name make sure that a restore which did nothing would show up
            // in the comparisons below.
            SetRandomState(*unit, catalogue, random, "Changed");
            ASSERT_EQ(Restore(*unit, first), noErr);
            const OwnedValue second = Save(*unit);
            ASSERT_NE(second, nullptr);

            EXPECT_TRUE(CFEqual(first.get(), second.get()));
            // CFEqual accepts numbers of equal value even when their stored types differ; the
            // flattened bytes also catch a change of type.
            EXPECT_EQ(Flattened(first), Flattened(second));
            const std::vector<float> restored = ReadValues(*unit, catalogue);
            for (std::size_t i = 0; i < saved.size(); ++i) {
                // Comparing bits is stricter than comparing floats, which would let 0.0 pass for
                // -0.0.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(restored[i]),
                          std::bit_cast<std::uint32_t>(saved[i]))
                    << catalogue.All()[i].name;
            }
        }
    }
}

TEST(State, ARestoreBeforeInitializeSurvivesInitializeAndSoundsAsSaved) {
    auto random = RandomStream("StateBeforeInitialize");
    auto original = OpenUnit(kRate, kChannels);
    // The catalogue read from the first instance serves the reopened one as well, since both are
    // the same unit with the same parameters.
    const ParameterCatalogue catalogue(*original);
    const std::vector<float> saved = SetRandomState(*original, catalogue, random, "Document");
    const OwnedValue state = Save(*original);
    ASSERT_NE(state, nullptr);

    // As a host opening a document: a new instance, its state restored, then initialized.
    auto reopened = OpenUnit(kRate, kChannels);
    ASSERT_EQ(Restore(*reopened, state), noErr);
    ASSERT_EQ(reopened->Initialize(), noErr);
    // Read after initialize, so an initialize that put parameters back to their defaults would
    // fail here.
    EXPECT_EQ(ReadValues(*reopened, catalogue), saved);
    const OwnedValue again = Save(*reopened);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Flattened(again), Flattened(state));

    // And it sounds as the instance it was saved from.
    ASSERT_EQ(original->Initialize(), noErr);
    // Both renderers use the same modes and block length, and neither unit has rendered before, so
    // a difference in output can only come from the units' state.
    GuardedRenderer a(*original, kChannels, 512, InputMode::Copy, OutputMode::Separate);
    GuardedRenderer b(*reopened, kChannels, 512, InputMode::Copy, OutputMode::Separate);
    std::uint32_t differingBlocks = 0;
    // 40 blocks of 512 frames are 20480 frames, a little under half a second at 44100 Hz.
    for (int block = 0; block < 40; ++block) {
        for (std::uint32_t channel = 0; channel < kChannels; ++channel) {
            FillNoise(random, a.Input(channel));
            // Both units must get identical noise; drawing from the stream again for the second
            // would give it other samples.
            std::copy(a.Input(channel).begin(), a.Input(channel).end(), b.Input(channel).begin());
        }
        ASSERT_EQ(a.Render(512), noErr);
        ASSERT_EQ(b.Render(512), noErr);
        for (std::uint32_t channel = 0; channel < kChannels; ++channel) {
            // Adds one for each channel of a block that differs anywhere, so the count can reach
            // 80 with two channels.
            differingBlocks += !std::equal(a.Output(channel).begin(), a.Output(channel).end(),
                                           b.Output(channel).begin());
        }
    }
    EXPECT_EQ(differingBlocks, 0u);
    EXPECT_TRUE(a.GuardsIntact());
    EXPECT_TRUE(b.GuardsIntact());
}

} // namespace
} // namespace corvane::validation
