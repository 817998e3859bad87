// Damaged and hostile dictionaries: blobs cut short anywhere, keys holding the wrong kind of
// value. None may crash the unit, read past a blob or leave the unit half-changed.
#include "StateRig.h"

#include <functional>

namespace corvane_state_test {
namespace {

// The global record, then an input-element record with one entry: 76 + 20 bytes.
std::vector<std::uint8_t> TwoRecordBlob() {
    // The global record comes first so that a cut inside the second record leaves a complete,
    // applicable record ahead of the damage.
    std::vector<std::uint8_t> blob = GlobalBlob(kRestoredValues);
    AppendRecord(blob, kAudioUnitScope_Input, 0, {{3, 0.25f}});
    return blob;
}
// A record is a 12-byte header (scope, element, count) and 8 bytes an entry (ID, value), so eight
// entries take 12 + 8 * 8 = 76 bytes and one takes 12 + 8 = 20. The whole blob is 96 bytes long.
constexpr std::size_t kFirstRecordEnd = 76;

// Tells whether the second record was applied. Parameter 3 is absent from the input element of a
// new unit, so the status of the read is the answer and the value is ignored.
bool InputParameterExists(StateUnit& inUnit) {
    Float32 value = 0.0f;
    return inUnit.GetParameter(3, kAudioUnitScope_Input, 0, &value) == noErr;
}

// Tries 97 lengths, 0 to 96, each on its own unit so that nothing restored at one length can hide
// a failure at the next. Only 0, 76 and 96 end on a record boundary and are accepted.
TEST(HostileState, ABlobCutAtAnyByteIsRefusedWholeUnlessTheCutFallsBetweenRecords) {
    const std::vector<std::uint8_t> whole = TwoRecordBlob();
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("blob cut to " + std::to_string(cut) + " bytes");
        StateUnit unit;
        unit.SetValues(kBeforeValues);
        unit.SetPreset(-7, "Before");
        const UnitSnapshot before = Snapshot(unit);
        const std::vector<std::uint8_t> blob(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        const OSStatus status = unit.Restore(StateDictionary(blob, "After").get());
        // An empty blob is a valid one with no records: the old values stay, yet the name is still
        // restored. At 76 bytes the global values arrive but the input parameter does not.
        if (cut == 0 || cut == kFirstRecordEnd || cut == whole.size()) {
            EXPECT_EQ(status, noErr);
            EXPECT_EQ(unit.Bits(), BitsOf(cut == 0 ? kBeforeValues : kRestoredValues));
            EXPECT_EQ(InputParameterExists(unit), cut == whole.size());
            EXPECT_EQ(unit.PresetName(), "After");
        } else {
            EXPECT_EQ(status, kAudioUnitErr_InvalidPropertyValue);
            // A cut at 80 leaves the global record complete and spoils only the header after it,
            // and still no global value may change. Record lengths therefore have to be checked
            // before the first value is stored.
            EXPECT_EQ(Snapshot(unit), before);
            EXPECT_FALSE(InputParameterExists(unit));
            EXPECT_TRUE(unit.notices.empty());
        }
    }
}

TEST_F(RestoreTest, ACountBeyondTheBlobIsRefusedWithoutOverflowing) {
    // 0xFFFFFFFF entries would need 32 GiB: in 32-bit arithmetic 8n wraps to a small number.
    for (std::uint32_t count : {0xFFFFFFFFu, 0x20000000u, 0x20000001u, 9u}) {
        SCOPED_TRACE(count);
        // If the needed length 12 + 8n were computed in 32 bits, 0xFFFFFFFF would give 4,
        // 0x20000000 would give 12 and 0x20000001 would give 20, all within the 76 bytes present.
        // A count of 9 needs 84 bytes and fails without any wrapping.
        std::vector<std::uint8_t> blob;
        AppendWord(blob, kAudioUnitScope_Global);
        AppendWord(blob, 0);
        AppendWord(blob, count);
        // The eight entries are real ones with new values, so a record wrongly accepted would show
        // up as a changed snapshot.
        for (std::uint32_t id = 0; id < 8; ++id) {
            AppendWord(blob, id);
            AppendWord(blob, std::bit_cast<std::uint32_t>(kRestoredValues[id]));
        }
        EXPECT_EQ(unit.Restore(StateDictionary(blob, "After").get()),
                  kAudioUnitErr_InvalidPropertyValue);
        EXPECT_EQ(Snapshot(unit), before);
    }
}

// A count of zero makes a complete 12-byte record. It passes, and the restore goes on to the name.
TEST_F(RestoreTest, AGlobalRecordOfNoEntriesChangesNoValue) {
    std::vector<std::uint8_t> blob;
    AppendRecord(blob, kAudioUnitScope_Global, 0, {});
    ASSERT_EQ(unit.Restore(StateDictionary(blob, "After").get()), noErr);
    EXPECT_EQ(unit.Bits(), before.bits);
    EXPECT_EQ(unit.PresetName(), "After");
}

// A key holding a value of another kind than it calls for, and what the restore does with it.
struct WrongKindCase {
    const char* key;
    const char* kind;
    // Builds a new object at each call, owned by the caller, so the table itself holds no Core
    // Foundation references.
    std::function<CFOwned<CFTypeRef>()> make;
    bool refused; // refused whole; otherwise the value is skipped and the rest restored
};

// Puts makers of different reference types under one signature. The release hands the single
// reference from the typed owner to the untyped one, so it is neither dropped nor counted twice.
// Callers name Ref because it cannot be deduced from a lambda.
template <typename Ref>
std::function<CFOwned<CFTypeRef>()> Maker(std::function<CFOwned<Ref>()> inMake) {
    return [inMake] { return CFOwned<CFTypeRef>(inMake().release()); };
}

std::vector<WrongKindCase> WrongKindCases() {
    const auto string = Maker<CFStringRef>([] { return String("0"); });
    const auto number = Maker<CFNumberRef>([] { return Int32Number(0); });
    const auto data = Maker<CFDataRef>([] { return Data(GlobalBlob(kRestoredValues)); });
    const auto dictionary = Maker<CFMutableDictionaryRef>(MutableDictionary);
    const auto floatNumber = [](Float32 inValue) {
        return Maker<CFNumberRef>([inValue] { return FloatNumber(inValue); });
    };
    // Builds an element-name dictionary around any value. The temporary owner of that value lives
    // until the whole return expression is finished, so the reference is valid throughout the call
    // that stores it.
    const auto names = [](const char* inScopeKey, const char* inElementKey,
                          std::function<CFOwned<CFTypeRef>()> inName) {
        return Maker<CFMutableDictionaryRef>(
            [=] { return OneElementName(inScopeKey, inElementKey, inName().get()); });
    };
    // The version rows show that the value is compared exactly: 0.5 cut down to an integer would
    // be 0, the accepted version, so it has to be refused, while the float 0 passes.
    return {
        {"version", "a string", string, true},
        {"version", "a byte string", data, true},
        {"version", "a dictionary", dictionary, true},
        {"version", "the float 0.5", floatNumber(0.5f), true},
        {"subtype", "a string", string, true},
        {"subtype", "a byte string", data, true},
        {"manufacturer", "a string", string, true},
        {"manufacturer", "a dictionary", dictionary, true},
        {"data", "a string", string, true},
        {"data", "a number", number, true},
        {"data", "a dictionary", dictionary, true},
        {"name", "a number", number, true},
        {"name", "a byte string", data, true},
        {"element-name", "a string", string, true},
        {"element-name", "a number", number, true},
        {"element-name", "a scope holding a string", Maker<CFMutableDictionaryRef>([] {
             CFOwned<CFMutableDictionaryRef> scopes = MutableDictionary();
             Set(scopes.get(), "1", String("Left in").get());
             return scopes;
         }),
         true},
        {"element-name", "a name that is a number", names("1", "0", number), true},
        {"element-name", "a name that is a dictionary", names("1", "0", dictionary), true},
        {"element-name", "an element key that is not decimal", names("1", "in", string), true},
        {"render-quality", "a string", string, false},
        {"render-quality", "a dictionary", dictionary, false},
        {"cpu-load", "a string", string, false},
        {"cpu-load", "a byte string", data, false},
        // The type is never used, whatever it holds.
        {"type", "a string", string, false},
        {"type", "a byte string", data, false},
        // Exactly zero, whatever kind of number holds it, is version 0.
        {"version", "the float 0", floatNumber(0.0f), false},
    };
}

TEST_F(RestoreTest, AKeyOfTheWrongKindIsNeverUsedAsThatKind) {
    for (const WrongKindCase& wrong : WrongKindCases()) {
        SCOPED_TRACE(std::string("\"") + wrong.key + "\" holding " + wrong.kind);
        // The fixture's unit serves every case, and an accepted case changes it. Both calls bring
        // it back to the state that the fixture's snapshot describes.
        unit.SetValues(kBeforeValues);
        unit.SetPreset(-7, "Before");
        const auto state = StateDictionary(GlobalBlob(kRestoredValues), "After");
        // The state is a good one apart from this key, so a refusal can only come from the wrong
        // kind.
        Set(state.get(), wrong.key, wrong.make().get());
        const OSStatus status = unit.Restore(state.get());
        if (wrong.refused) {
            EXPECT_EQ(status, kAudioUnitErr_InvalidPropertyValue);
            EXPECT_EQ(Snapshot(unit), before);
            EXPECT_TRUE(unit.notices.empty());
        } else {
            EXPECT_EQ(status, noErr);
            EXPECT_EQ(unit.Bits(), BitsOf(kRestoredValues));
            EXPECT_EQ(unit.PresetName(), "After");
            // A skipped value must not spill into other state: the input scope keeps its one
            // element, still without a name.
            EXPECT_EQ(unit.ElementCount(kAudioUnitScope_Input), 1u);
            EXPECT_EQ(unit.ElementName(kAudioUnitScope_Input, 0), "");
        }
    }
}

} // namespace
} // namespace corvane_state_test
