// The unit's own property kCorvaneProperty_RetuneMode: how the bank takes a change that reshapes
// it, read and write in the global scope, outside the saved state. (tests/kernel and
// tests/fastpath check what each mode does to the sound.)
#include "CorvaneProperties.h"
#include "UnitRig.h"

#include <memory>

namespace {

// Checks that the retune mode can be read and set only at its proper address, accepts its two
// values, and stays out of the saved state. The tests write a mode and read it back through
// ModeOf, so a refused write is judged by the mode left behind as well as by its status. The last
// test carries a saved property list between two units; OwnedValue releases it through Releaser
// even when an ASSERT leaves the test early.
struct Releaser {
    void operator()(CFTypeRef inValue) const noexcept { CFRelease(inValue); }
};
using OwnedValue = std::unique_ptr<const void, Releaser>;

UInt32 ModeOf(const OpenUnit& inUnit) {
    // 99 is neither mode, so if the read writes nothing, the caller's comparison fails too. The
    // check below is an EXPECT because ASSERT cannot be used in a function that returns a value.
    UInt32 mode = 99;
    EXPECT_EQ(inUnit.GetPropertyValue(kCorvaneProperty_RetuneMode, kAudioUnitScope_Global, 0, mode),
              noErr);
    return mode;
}

TEST(RetuneMode, IsWritableFourBytesInTheGlobalElement) {
    OpenUnit unit;
    UInt32 size = 0;
    Boolean writable = false;
    ASSERT_EQ(unit.GetPropertyInfo(kCorvaneProperty_RetuneMode, kAudioUnitScope_Global, 0, &size,
                                   &writable),
              noErr);
    EXPECT_EQ(size, sizeof(UInt32));
    EXPECT_TRUE(writable);
    UInt32 mode = 0;
    EXPECT_EQ(unit.GetPropertyValue(kCorvaneProperty_RetuneMode, kAudioUnitScope_Input, 0, mode),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(unit.GetPropertyValue(kCorvaneProperty_RetuneMode, kAudioUnitScope_Global, 1, mode),
              kAudioUnitErr_InvalidElement);
    // A valid mode, so the scope is the only reason left to refuse the write.
    const UInt32 ring = kCorvaneRetune_RingThrough;
    EXPECT_EQ(unit.SetPropertyValue(kCorvaneProperty_RetuneMode, kAudioUnitScope_Output, 0, ring),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(ModeOf(unit), UInt32(kCorvaneRetune_Clear));
}

TEST(RetuneMode, StartsInClearAndKeepsWhatIsSet) {
    OpenUnit unit;
    EXPECT_EQ(ModeOf(unit), UInt32(kCorvaneRetune_Clear));
    const UInt32 ring = kCorvaneRetune_RingThrough;
    ASSERT_EQ(unit.SetPropertyValue(kCorvaneProperty_RetuneMode, kAudioUnitScope_Global, 0, ring),
              noErr);
    EXPECT_EQ(ModeOf(unit), UInt32(kCorvaneRetune_RingThrough));
    const UInt32 clear = kCorvaneRetune_Clear;
    ASSERT_EQ(unit.SetPropertyValue(kCorvaneProperty_RetuneMode, kAudioUnitScope_Global, 0, clear),
              noErr);
    EXPECT_EQ(ModeOf(unit), UInt32(kCorvaneRetune_Clear));
}

TEST(RetuneMode, RefusesValuesOutsideTheTwoModesAndKeepsTheLastOne) {
    OpenUnit unit;
    const UInt32 ring = kCorvaneRetune_RingThrough;
    // RingThrough is set first because Clear is the default: a refused write that reset the mode
    // would otherwise go unnoticed.
    ASSERT_EQ(unit.SetPropertyValue(kCorvaneProperty_RetuneMode, kAudioUnitScope_Global, 0, ring),
              noErr);
    // 2 lies just past the modes; 0xFFFFFFFF would be -1 if read as signed and slip under a check
    // of the upper bound alone.
    for (const UInt32 bad : {2u, 0xFFFFFFFFu}) {
        EXPECT_EQ(
            unit.SetPropertyValue(kCorvaneProperty_RetuneMode, kAudioUnitScope_Global, 0, bad),
            kAudioUnitErr_InvalidPropertyValue)
            << bad;
    }
    // A value of another size is no mode either.
    const UInt64 wide = kCorvaneRetune_Clear;
    // The number itself is a valid mode, so only its eight bytes can be at fault.
    EXPECT_EQ(unit.SetPropertyValue(kCorvaneProperty_RetuneMode, kAudioUnitScope_Global, 0, wide),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(ModeOf(unit), UInt32(kCorvaneRetune_RingThrough));
}

TEST(RetuneMode, IsNotPartOfTheSavedState) {
    OpenUnit saved;
    const UInt32 ring = kCorvaneRetune_RingThrough;
    // A mode other than the default, so that it would show in the restored unit if the state
    // carried it.
    ASSERT_EQ(saved.SetPropertyValue(kCorvaneProperty_RetuneMode, kAudioUnitScope_Global, 0, ring),
              noErr);
    CFPropertyListRef state = nullptr;
    ASSERT_EQ(
        saved.GetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state),
        noErr);
    // Takes over the reference the getter handed out; the set calls below only borrow it.
    const OwnedValue owned(state);

    OpenUnit restored;
    const CFPropertyListRef value = owned.get();
    ASSERT_EQ(
        restored.SetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, value),
        noErr);
    EXPECT_EQ(ModeOf(restored), UInt32(kCorvaneRetune_Clear));
    // Restoring a state leaves the mode an instance was given as it is.
    ASSERT_EQ(
        saved.SetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, value),
        noErr);
    // Clear here would mean that restoring a state resets the mode to its default.
    EXPECT_EQ(ModeOf(saved), UInt32(kCorvaneRetune_RingThrough));
}

} // namespace
