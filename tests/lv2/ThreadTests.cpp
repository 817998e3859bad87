// LV2 lets a host save an instance's state on its own thread while run() goes on on the audio
// thread. This test does that at full speed, with notes moving the fundamental, so that the
// thread sanitizer sees every access that save() and run() make from both sides.
#include "CorvaneParameterIdentity.h"
#include "LilvRig.h"

#include <lv2/state/state.h>

#include <algorithm>
#include <barrier>
#include <bit>
#include <thread>

namespace corvane_lv2_test {
namespace {

constexpr std::uint32_t kRun = 64;
constexpr int kRuns = 400;
constexpr int kSaves = 400;
// The notes the runs play in turn, and the fundamentals they give (equal temperament, A4 at
// 440 Hz: exact as floats).
struct Note {
    std::uint8_t number;
    float fundamental;
};
constexpr Note kNotes[] = {{45, 110.0f}, {57, 220.0f}, {69, 440.0f}};
constexpr float kPortFundamental = 261.0f;

// The fundamental in a saved parameter blob: the one global record's entries, big-endian words.
float SavedFundamental(const std::vector<std::uint8_t>& inBlob) {
    const auto word = [&inBlob](std::size_t inOffset) {
        return std::uint32_t(inBlob[inOffset]) << 24 | std::uint32_t(inBlob[inOffset + 1]) << 16 |
               std::uint32_t(inBlob[inOffset + 2]) << 8 | std::uint32_t(inBlob[inOffset + 3]);
    };
    if (inBlob.size() < 12) return -1.0f;
    for (std::uint32_t k = 0; k < word(8) && 20 + 8 * k <= inBlob.size(); ++k) {
        if (word(12 + 8 * k) == kFundamentalParam) return std::bit_cast<float>(word(16 + 8 * k));
    }
    return -1.0f;
}

// What one save handed the host: the parameter blob, or nothing when it stored none.
struct BlobCatcher {
    LV2_URID dataKey = 0;
    std::vector<std::uint8_t> blob;

    static LV2_State_Status Store(LV2_State_Handle inHandle, uint32_t inKey, const void* inValue,
                                  size_t inSize, uint32_t, uint32_t) {
        auto* catcher = static_cast<BlobCatcher*>(inHandle);
        if (inKey == catcher->dataKey) {
            const auto* bytes = static_cast<const std::uint8_t*>(inValue);
            catcher->blob.assign(bytes, bytes + inSize);
        }
        return LV2_STATE_SUCCESS;
    }
};

TEST(Threads, SavesBesideRunsWithNotesStoreTheFundamentalOfTheNotesOrOfThePort) {
    UridMap map;
    const LV2_URID sequence = map.Map(LV2_ATOM__Sequence);
    const LV2_URID midiEvent = map.Map(LV2_MIDI__MidiEvent);
    const LV2_URID dataKey = map.Map("urn:corvane:lv2:state#data");
    PluginRig rig(kStereoURI, 44100.0, map.Features(), kRun);
    ASSERT_NE(rig.Instance(), nullptr);
    float* follow = rig.ControlBySymbol("follow_midi");
    float* fundamental = rig.ControlBySymbol("fundamental_frequency");
    ASSERT_NE(follow, nullptr);
    ASSERT_NE(fundamental, nullptr);
    *follow = 1.0f;
    *fundamental = kPortFundamental;
    for (std::uint32_t channel = 0; channel < 2; ++channel)
        rig.Input(channel) = TestSignal(kRun, channel);
    rig.ConnectAll();
    rig.Activate();
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(rig.Instance(), LV2_STATE__interface));
    ASSERT_NE(state, nullptr);

    std::barrier start(2);
    std::thread audio([&] {
        start.arrive_and_wait();
        for (int n = 0; n < kRuns; ++n) {
            rig.Midi().Clear(sequence);
            const std::uint8_t noteOn[] = {0x90, kNotes[n % 3].number, 100};
            rig.Midi().Add(n % kRun, midiEvent, noteOn, sizeof noteOn);
            lilv_instance_run(rig.Instance(), kRun);
        }
    });
    std::vector<LV2_State_Status> statuses;
    std::vector<float> savedFundamentals;
    start.arrive_and_wait();
    for (int n = 0; n < kSaves; ++n) {
        BlobCatcher catcher{dataKey, {}};
        statuses.push_back(state->save(lilv_instance_get_handle(rig.Instance()), BlobCatcher::Store,
                                       &catcher, LV2_STATE_IS_POD, nullptr));
        savedFundamentals.push_back(SavedFundamental(catcher.blob));
    }
    audio.join();

    for (std::size_t n = 0; n < statuses.size(); ++n) {
        EXPECT_EQ(statuses[n], LV2_STATE_SUCCESS) << "save " << n;
        // Before the first note the port rules; after it, the notes do.
        const float saved = savedFundamentals[n];
        EXPECT_TRUE(saved == kPortFundamental || std::any_of(std::begin(kNotes), std::end(kNotes),
                                                             [saved](const Note& inNote) {
                                                                 return inNote.fundamental == saved;
                                                             }))
            << "save " << n << " stored " << saved;
    }
    // Once the runs are over, a save holds the last note's fundamental.
    BlobCatcher last{dataKey, {}};
    ASSERT_EQ(state->save(lilv_instance_get_handle(rig.Instance()), BlobCatcher::Store, &last,
                          LV2_STATE_IS_POD, nullptr),
              LV2_STATE_SUCCESS);
    EXPECT_EQ(SavedFundamental(last.blob), kNotes[(kRuns - 1) % 3].fundamental);
}

} // namespace
} // namespace corvane_lv2_test
