// The older component entry, CorvaneEntry: linked in, not exported, answering the version request
// and the unit's operations from a packed parameters record.
#include "Corvane.h"
#include "CorvaneEntry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>

namespace {

// Drives CorvaneEntry with hand-packed parameter records, as a component host would. Call puts the
// selector, the size in bytes and the arguments into a record, one pointer-sized slot for each
// argument. The fixture opens an instance before each test and closes it afterwards. In between,
// the tests pass the object found in the instance's storage as the entry's second argument.
ComponentParameters Call(std::int16_t inSelector,
                         std::initializer_list<std::uintptr_t> inArguments) {
    ComponentParameters parameters{};
    parameters.what = inSelector;
    // Counts the argument bytes only, not the record's header fields: four arguments make 32 bytes
    // where pointers have 8.
    parameters.paramSize = std::uint8_t(inArguments.size() * sizeof(std::uintptr_t));
    int slot = 0;
    for (std::uintptr_t argument : inArguments)
        parameters.params[slot++] = argument;
    return parameters;
}

// The record holds only the address, so the object pointed to has to live until the entry has
// returned.
template <typename T> std::uintptr_t Arg(T* inPointer) {
    return reinterpret_cast<std::uintptr_t>(inPointer);
}

class OlderEntry : public testing::Test {
protected:
    void SetUp() override {
        // No object exists yet, so the storage argument is null. The open request creates the
        // object and leaves it in the instance's storage, where the next line picks it up.
        ComponentParameters open = Call(kComponentOpenSelect, {Arg(&instance)});
        ASSERT_EQ(CorvaneEntry(&open, nullptr), noErr);
        unit = static_cast<Corvane*>(GetComponentInstanceStorage(&instance));
        ASSERT_NE(unit, nullptr);
    }
    void TearDown() override {
        ComponentParameters close = Call(kComponentCloseSelect, {Arg(&instance)});
        EXPECT_EQ(CorvaneEntry(&close, unit), noErr);
    }

    ComponentInstanceRecord instance{nullptr};
    Corvane* unit = nullptr;
};

TEST_F(OlderEntry, AnswersTheVersionRequestWithVersion140) {
    ComponentParameters version = Call(kComponentVersionSelect, {});
    // The major version is in the upper 16 bits, with minor and patch in the two bytes below: 1, 4
    // and 0.
    EXPECT_EQ(CorvaneEntry(&version, unit), 0x00010400);
}

TEST_F(OlderEntry, SaysWhichSelectorsItHandles) {
    const std::pair<std::int16_t, int> cases[] = {{kComponentVersionSelect, 1},
                                                  {kAudioUnitRenderSelect, 1},
                                                  {kAudioUnitScheduleParametersSelect, 1},
                                                  {8, 0},
                                                  {12, 0},
                                                  {19, 0}};
    for (auto [selector, handled] : cases) {
        ComponentParameters canDo = Call(kComponentCanDoSelect, {std::uintptr_t(selector)});
        EXPECT_EQ(CorvaneEntry(&canDo, unit), handled) << selector;
    }
    // Sending a selector that can-do answered with 0 gives an error status and does not pass for
    // success.
    ComponentParameters unknown = Call(8, {});
    EXPECT_EQ(CorvaneEntry(&unknown, unit), kComponentBadSelectorError);
}

TEST_F(OlderEntry, ReachesTheUnitsOperations) {
    // The slots are parameter, scope, element, value and buffer offset. The value travels as the
    // bit pattern of the float, 0x43DC0000 for 440. A numeric conversion would store the integer
    // 440, which read back as float bits is a tiny number.
    ComponentParameters set =
        Call(kAudioUnitSetParameterSelect,
             {0, kAudioUnitScope_Global, 0, std::bit_cast<UInt32>(440.0f), 0});
    ASSERT_EQ(CorvaneEntry(&set, unit), noErr);
    AudioUnitParameterValue value = 0;
    ComponentParameters get =
        Call(kAudioUnitGetParameterSelect, {0, kAudioUnitScope_Global, 0, Arg(&value)});
    ASSERT_EQ(CorvaneEntry(&get, unit), noErr);
    EXPECT_EQ(value, 440.0f);
    // Parameter 8 is not one of the unit's, and the unit's own error comes back through the entry.
    ComponentParameters badID =
        Call(kAudioUnitGetParameterSelect, {8, kAudioUnitScope_Global, 0, Arg(&value)});
    EXPECT_EQ(CorvaneEntry(&badID, unit), kAudioUnitErr_InvalidParameter);
    ComponentParameters initialize = Call(kAudioUnitInitializeSelect, {});
    EXPECT_EQ(CorvaneEntry(&initialize, unit), noErr);
    EXPECT_TRUE(unit->IsInitialized());
}

TEST_F(OlderEntry, ARecordTooShortForItsSelectorIsRefused) {
    AudioUnitParameterValue value = 0;
    ComponentParameters get =
        Call(kAudioUnitGetParameterSelect, {0, kAudioUnitScope_Global, 0, Arg(&value)});
    // All four slots are still filled, but the size now covers three. The refusal shows that the
    // entry goes by the stated size.
    get.paramSize = 3 * sizeof(std::uintptr_t);
    EXPECT_EQ(CorvaneEntry(&get, unit), kAudio_ParamError);
    EXPECT_EQ(CorvaneEntry(nullptr, unit), kAudio_ParamError);
    ComponentParameters version = Call(kComponentVersionSelect, {});
    // Unlike the open request, a version request needs an object, even though its record is
    // complete.
    EXPECT_EQ(CorvaneEntry(&version, nullptr), kAudio_ParamError);
}

} // namespace
