// What a file says about itself beside its samples is carried through a render: the positions
// of a 5.1 WAV's channels (its channel mask), its broadcast extension and its INFO text, into
// every output type that has a place for them, with a note naming what another type drops.
#include "CliTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

const std::vector<int> kFivePointOne{SF_CHANNEL_MAP_LEFT,      SF_CHANNEL_MAP_RIGHT,
                                     SF_CHANNEL_MAP_CENTER,    SF_CHANNEL_MAP_LFE,
                                     SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};

// A 5.1 file made with libsndfile: by default a WAV (the extensible header holds the channel
// mask) with a broadcast extension and a title; a CAF holds a channel layout chunk and the title.
void WriteFivePointOne(const std::string& path, int format = SF_FORMAT_WAVEX | SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.channels = 6;
    info.samplerate = 48000;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<int> map = kFivePointOne;
    ASSERT_EQ(sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map.data(), int(map.size() * 4)), SF_TRUE);
    SF_BROADCAST_INFO broadcast{};
    std::strcpy(broadcast.description, "Scene 4, take 2");
    std::strcpy(broadcast.originator, "Field recorder");
    broadcast.time_reference_low = 172800000; // one hour at 48 kHz
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX) {
        ASSERT_EQ(sf_command(file, SFC_SET_BROADCAST_INFO, &broadcast, sizeof broadcast), SF_TRUE);
    }
    ASSERT_EQ(sf_set_string(file, SF_STR_TITLE, "Rain on the roof"), 0);
    const std::vector<float> samples = TestSignal(6, 3000);
    sf_writef_float(file, samples.data(), 3000);
    sf_close(file);
}

struct Carried {
    const char* output;
    bool layout;      // the type keeps the channel positions
    bool broadcast;   // and a broadcast extension
    bool title;       // and a title
    const char* note; // part of the note on what was dropped, or "" for none
};

void PrintTo(const Carried& c, std::ostream* out) {
    *out << c.output;
}

class CarriesMetadata : public testing::TestWithParam<Carried> {};

TEST_P(CarriesMetadata, IntoEveryTypeThatHoldsIt) {
    const Carried& c = GetParam();
    ScratchFolder folder;
    WriteFivePointOne(folder / "in.wav");
    const ProgramRun run = RunCorvane({"render", "in.wav", c.output}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    if (*c.note == '\0') {
        EXPECT_EQ(run.err.find("not kept"), std::string::npos) << run.err;
    } else {
        EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
    }

    SF_INFO info{};
    SNDFILE* file = sf_open((folder / c.output).c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.channels, 6);
    std::vector<int> map(6, SF_CHANNEL_MAP_INVALID);
    const bool hasLayout =
        sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(map.size() * 4)) == SF_TRUE;
    EXPECT_EQ(hasLayout, c.layout);
    if (c.layout) {
        EXPECT_EQ(map, kFivePointOne);
    }
    SF_BROADCAST_INFO broadcast{};
    const bool hasBroadcast =
        sf_command(file, SFC_GET_BROADCAST_INFO, &broadcast, sizeof broadcast) == SF_TRUE;
    EXPECT_EQ(hasBroadcast, c.broadcast);
    if (c.broadcast) {
        EXPECT_STREQ(broadcast.description, "Scene 4, take 2");
        EXPECT_STREQ(broadcast.originator, "Field recorder");
        EXPECT_EQ(broadcast.time_reference_low, 172800000u);
    }
    const char* title = sf_get_string(file, SF_STR_TITLE);
    EXPECT_EQ(title != nullptr, c.title);
    if (c.title && title) {
        EXPECT_STREQ(title, "Rain on the roof");
    }
    sf_close(file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CarriesMetadata,
    testing::Values(Carried{"out.wav", true, true, true, ""},
                    Carried{"out.rf64", true, true, true, ""},
                    Carried{"out.caf", true, false, true, "broadcast extension is not kept"},
                    Carried{"out.aiff", true, false, true, "broadcast extension is not kept"},
                    Carried{"out.flac", false, false, true,
                            "channel layout and broadcast extension are not kept"},
                    Carried{"out.w64", false, false, false,
                            "channel layout, broadcast extension and title are not kept"}),
    [](const testing::TestParamInfo<Carried>& param) {
        std::string name = param.param.output;
        return name.substr(name.find('.') + 1);
    });

TEST(Metadata, CafLayoutReachesAWavAsItsChannelMask) {
    ScratchFolder folder;
    WriteFivePointOne(folder / "in.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT);
    const ProgramRun run = RunCorvane({"render", "in.caf", "out.wav"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("not kept"), std::string::npos) << run.err;
    SF_INFO info{};
    SNDFILE* file = sf_open((folder / "out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
    std::vector<int> map(6, SF_CHANNEL_MAP_INVALID);
    EXPECT_EQ(sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(map.size() * 4)), SF_TRUE);
    EXPECT_EQ(map, kFivePointOne);
    const char* title = sf_get_string(file, SF_STR_TITLE);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "Rain on the roof");
    sf_close(file);
}

TEST(Metadata, PlainStereoWavStaysPlain) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {2, 44100, 0, TestSignal(2, 1000)});
    const ProgramRun run = RunCorvane({"render", "in.wav", "out.wav"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAudio(folder / "out.wav").format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

} // namespace
