/*
 * Settles an OutputRequest into one OutputFormat, or throws a ToolkitError that says what would
 * work instead. ChooseOutputFormat finds a row of the container table, refuses a pipe or rate that
 * row cannot take, picks the subtype, lets the predicted size move a WAV to RF64, and has
 * libsndfile check the final combination. Later steps read what earlier ones set (the size needs
 * the subtype, the check needs the final format), so their order matters. RefuseWithoutRoom stands
 * apart: it compares a byte count with the free space of a file system.
 */
#include "OutputFormat.h"

#include "ToolkitError.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sndfile.h>
#include <sys/statvfs.h>

namespace {

// Room for any header and trailing chunks libsndfile writes, in bytes.
constexpr std::uint64_t kHeaderAllowance = 64 * 1024;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char outside ASCII can be.
std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// One row per --type name, not per libsndfile format: ogg and opus share SF_FORMAT_OGG and differ
// in name and extensions.
struct Container {
    const char* name; // as --type takes it, without the dot
    int format;
    // In lower case with the dot, the form ContainerFor compares; nullptr fills the second place
    // of a row with a single extension.
    const char* extensions[2];
    // Also steers the default samples: float when true, otherwise Vorbis or Opus for the Ogg rows
    // and 24-bit PCM for FLAC.
    bool holdsFloat;
    bool classicSize; // 32-bit size fields: at most 4 GiB
    // libsndfile writes it whole to a pipe. The others seek back to their header, and FLAC's
    // encoder, refused the seek, appends the header's corrections to the stream's end, where
    // decoders lose sync.
    bool streams;
};

// Lookups take the first row that matches, and lists in messages follow this order. A new row also
// needs its name and extension in the two messages of ChooseOutputFormat that spell out the
// choices by hand.
constexpr Container kContainers[] = {
    {"wav", SF_FORMAT_WAV, {".wav", nullptr}, true, true, false},
    {"aiff", SF_FORMAT_AIFF, {".aiff", ".aif"}, true, true, false},
    {"flac", SF_FORMAT_FLAC, {".flac", nullptr}, false, false, false},
    {"ogg", SF_FORMAT_OGG, {".ogg", ".oga"}, false, false, true},
    {"opus", SF_FORMAT_OGG, {".opus", nullptr}, false, false, true},
    {"caf", SF_FORMAT_CAF, {".caf", nullptr}, true, false, false},
    {"w64", SF_FORMAT_W64, {".w64", nullptr}, true, false, false},
    {"rf64", SF_FORMAT_RF64, {".rf64", nullptr}, true, false, false},
    {"au", SF_FORMAT_AU, {".au", ".snd"}, true, true, true},
};

// The rates libsndfile's Opus encoder takes, in Hz.
constexpr int kOpusRates[] = {8000, 12000, 16000, 24000, 48000};

// The format cannot tell Opus from Vorbis here, so the name does. It is wrapped in std::string to
// compare characters rather than pointers.
bool IsOpus(const Container& container) {
    return std::string(container.name) == "opus";
}

// "ogg, opus or au": the containers with a property, as --type takes them.
template <typename Has> std::string ContainersThat(Has has) {
    std::vector<std::string> names;
    for (const Container& container : kContainers)
        if (has(container)) names.push_back(container.name);
    std::string text;
    // The test for the first name comes before the test for the last, so a single name stands
    // alone without " or ".
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

// Refuses what the container cannot take whatever the samples: a pipe for one that seeks back
// to its header, a rate its codec does not take.
void RefuseImpossibleContainer(const Container& container, const OutputRequest& request,
                               const std::string& shown) {
    // Applies however the container was chosen: an .aiff path that leads to a pipe is refused just
    // as --type aiff is. The default for a pipe on standard output, au, streams and so passes.
    if (!request.seekable && !container.streams)
        throw ToolkitError(ErrorKind::kBadOption,
                           std::string("--type ") + container.name +
                               ": the file is finished by going back to its header, which " +
                               shown + " cannot do (it is a pipe); give --type " +
                               ContainersThat([](const Container& c) { return c.streams; }) +
                               ", which stream, or redirect standard output to a file");
    // A render at 44100 Hz is not in the list, so it is refused here instead of being resampled.
    if (IsOpus(container) && std::find(std::begin(kOpusRates), std::end(kOpusRates),
                                       request.sampleRate) == std::end(kOpusRates))
        throw ToolkitError(ErrorKind::kBadOption,
                           "Opus takes 8000, 12000, 16000, 24000 or 48000 Hz, and the render is "
                           "at " +
                               std::to_string(request.sampleRate) +
                               " Hz (the input's rate); resample the input, or write .ogg "
                               "(Vorbis) or .flac, which take any rate");
}

// The pointer leads into the constant table, so it stays valid and needs no release. Null means
// that no row has the name, which the caller must test before use.
const Container* ContainerNamed(const std::string& type) {
    for (const Container& container : kContainers)
        if (LowerCase(type) == container.name) return &container;
    return nullptr;
}

// Only the last extension counts: "mix.wav.FLAC" is FLAC. A path with no extension gives an empty
// string, which matches no row and returns null. The test of known skips the nullptr places, which
// must not be compared with a std::string.
const Container* ContainerFor(const std::string& path) {
    const std::string extension = LowerCase(std::filesystem::path(path).extension().string());
    for (const Container& container : kContainers)
        for (const char* known : container.extensions)
            if (known && extension == known) return &container;
    return nullptr;
}

int SubtypeFor(SampleFormat format) {
    switch (format) {
    case SampleFormat::kFloat:
        return SF_FORMAT_FLOAT;
    case SampleFormat::kPcm16:
        return SF_FORMAT_PCM_16;
    case SampleFormat::kPcm24:
        return SF_FORMAT_PCM_24;
    }
    // Reached only by a value outside the three enumerators.
    return SF_FORMAT_FLOAT;
}

// These are the words ParseSampleFormat accepts, so what a message shows can be typed back after
// --format.
const char* SampleFormatName(SampleFormat format) {
    switch (format) {
    case SampleFormat::kFloat:
        return "float";
    case SampleFormat::kPcm16:
        return "pcm16";
    case SampleFormat::kPcm24:
        return "pcm24";
    }
    return "float";
}

// Bytes per sample, as written, or an upper bound for compressed subtypes.
std::uint64_t BytesPerSample(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    // Float lands here too, and for it 4 is exact.
    default:
        return 4;
    }
}

std::string Channels(int channels) {
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

} // namespace

// Case is ignored, so "PCM16" is accepted; the error quotes the text as it was typed.
SampleFormat ParseSampleFormat(const std::string& text) {
    const std::string lower = LowerCase(text);
    if (lower == "float") return SampleFormat::kFloat;
    if (lower == "pcm16") return SampleFormat::kPcm16;
    if (lower == "pcm24") return SampleFormat::kPcm24;
    throw ToolkitError(ErrorKind::kBadOption, "--format: '" + text +
                                                  "' is not a sample format; use float, pcm16 or "
                                                  "pcm24");
}

OutputFormat ChooseOutputFormat(const OutputRequest& request) {
    const bool toStandardOutput = request.path == "-";
    const Container* container = nullptr;
    // --type wins over the extension: out.wav with --type flac is written as FLAC.
    if (!request.type.empty()) {
        container = ContainerNamed(request.type);
        if (!container)
            throw ToolkitError(ErrorKind::kBadOption,
                               "--type: '" + request.type +
                                   "' is not a file type; use wav, aiff, flac, ogg, opus, caf, "
                                   "w64, rf64 or au");
    } else if (toStandardOutput) {
        // A pipe gets AU because it is the only row that both streams and holds float.
        container = ContainerNamed(request.seekable ? "wav" : "au");
    } else {
        container = ContainerFor(request.path);
        if (!container)
            throw ToolkitError(ErrorKind::kBadOption,
                               "cannot tell the output format of '" + request.path +
                                   "' from its extension; use .wav, .aiff, .flac, .ogg, .opus, "
                                   ".caf, .w64, .rf64 or .au (or --type)");
    }
    const std::string shown = toStandardOutput ? "standard output" : "'" + request.path + "'";

    // The container is not null from here on: the lookups by type and by extension throw when they
    // fail, and wav and au are rows of the table.
    RefuseImpossibleContainer(*container, request, shown);

    OutputFormat chosen;
    int subtype = 0;
    // Comes before the float check so that Ogg gets this answer for every --format. The message
    // below would advise pcm16 or pcm24, which are refused for Ogg as well.
    if (request.format && container->format == SF_FORMAT_OGG)
        throw ToolkitError(ErrorKind::kBadOption,
                           std::string("--format ") + SampleFormatName(*request.format) + ": an " +
                               container->name + " file holds " +
                               (IsOpus(*container) ? "Opus" : "Vorbis") +
                               " only; leave out --format, or write .wav or .caf (any "
                               "--format) or .flac (pcm16 or pcm24)");
    if (request.format) {
        // With Ogg already refused, FLAC is the only row that can fail here.
        if (*request.format == SampleFormat::kFloat && !container->holdsFloat)
            throw ToolkitError(ErrorKind::kBadOption,
                               std::string("--format float: a ") + container->name +
                                   " file holds no floating-point samples; use pcm24 or pcm16, "
                                   "or a .wav, .caf or .w64 output for float");
        subtype = SubtypeFor(*request.format);
    } else if (container->holdsFloat) {
        // Float keeps values beyond full scale, so this default needs no note; the two branches
        // below give that up and tell the user.
        subtype = SF_FORMAT_FLOAT;
    } else if (container->format == SF_FORMAT_OGG) {
        const bool opus = IsOpus(*container);
        subtype = opus ? SF_FORMAT_OPUS : SF_FORMAT_VORBIS;
        chosen.notes.push_back(shown +
                               std::string(" is an Ogg file, which holds no float "
                                           "samples: writing ") +
                               (opus ? "Opus" : "Vorbis") + " at libsndfile's default quality");
    } else {
        subtype = SF_FORMAT_PCM_24;
        chosen.notes.push_back(shown + " is a " + container->name +
                               " file, which holds no float samples: writing 24-bit integer "
                               "samples (--format pcm24); --normalize keeps them from clipping");
    }
    // Both flags stay false for Vorbis and Opus, with integerBits at 0.
    chosen.floatSamples = subtype == SF_FORMAT_FLOAT;
    chosen.integerSamples = subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_24;
    chosen.integerBits = subtype == SF_FORMAT_PCM_16 ? 16 : subtype == SF_FORMAT_PCM_24 ? 24 : 0;
    chosen.containerHoldsFloat = container->holdsFloat;
    // A dither that cannot apply is dropped with a note, not an error, and chosen.dither keeps its
    // default of kNone.
    if (chosen.integerSamples)
        chosen.dither = request.dither;
    else if (request.dither != Dither::kNone)
        chosen.notes.push_back("--dither: " + shown +
                               " takes no integer samples, so nothing is dithered");

    int format = container->format;
    if (request.predictedFrames >= 0) {
        // The factors are widened to 64 bits before they are multiplied. An hour of stereo float
        // at 48000 Hz is 172800000 frames * 2 * 4 = 1382400000 bytes, and the allowance makes it
        // 1382465536, shown as 1318 MiB.
        chosen.predictedBytes = std::uint64_t(request.predictedFrames) *
                                    std::uint64_t(request.channels) * BytesPerSample(subtype) +
                                kHeaderAllowance;
        // The allowance is part of the prediction, so the switch comes slightly before the samples
        // alone would fill the size fields. Four hours of that same stereo float exceed the limit.
        if (container->classicSize && chosen.predictedBytes > kLargestClassicFile) {
            // Only WAV has a larger form to move to; AIFF and AU are refused.
            if (format != SF_FORMAT_WAV)
                throw ToolkitError(ErrorKind::kBadOption,
                                   shown + " would be about " +
                                       std::to_string(chosen.predictedBytes >> 20) +
                                       " MiB, more than a " + container->name +
                                       " file can hold (4 GiB); write .w64, .caf or .rf64, or "
                                       "a .wav (it becomes RF64)");
            // Only the local format changes. The row is still WAV's, so chosen.container says
            // "wav" while libsndfileFormat says RF64.
            format = SF_FORMAT_RF64;
            chosen.autoDowngrade = true;
            chosen.notes.push_back(shown + " would be about " +
                                   std::to_string(chosen.predictedBytes >> 20) +
                                   " MiB, past the 4 GiB a plain WAV holds: writing RF64, which "
                                   "libsndfile, sox and ffmpeg read");
        }
    } else if (format == SF_FORMAT_WAV && request.seekable) {
        // The length is unknown: RF64 stays a plain WAV (with a reserved chunk) unless it grows
        // past 4 GiB.
        format = SF_FORMAT_RF64;
        chosen.autoDowngrade = true;
    }

    // A plain WAV header has no room for the channels' positions; the extensible one has.
    if (format == SF_FORMAT_WAV && request.channelLayout) format = SF_FORMAT_WAVEX;
    chosen.sampleBytes = BytesPerSample(subtype);
    chosen.container = container->name;
    const bool streamedAu = container->format == SF_FORMAT_AU && !request.seekable;
    // RF64 is tested on the local format because a WAV may have moved to it above. Otherwise the
    // limit is 4294967295 - 65536 = 4294901759 bytes of samples, which leaves the allowance for
    // the header.
    if (container->classicSize && format != SF_FORMAT_RF64 && !streamedAu)
        chosen.largestSampleBytes = kLargestClassicFile - kHeaderAllowance;

    SF_INFO probe{};
    probe.channels = request.channels;
    probe.samplerate = request.sampleRate;
    probe.format = format | subtype;
    // The table knows nothing of channel counts, so libsndfile has the last word on format,
    // channels and rate together. The check only reads the description; no file is opened.
    if (!sf_format_check(&probe))
        throw ToolkitError(ErrorKind::kBadOption,
                           "the file type of " + shown + " cannot hold " +
                               (request.format ? SampleFormatName(*request.format) : "these") +
                               " samples in " + Channels(request.channels) + " at " +
                               std::to_string(request.sampleRate) +
                               " Hz; choose another --format or file type");
    chosen.libsndfileFormat = probe.format;
    return chosen;
}

// Free space is what an unprivileged process may use (f_bavail), in units of f_frsize. A file that
// fits exactly passes. The answer holds only for the moment of the call, since other programs can
// fill the space before the write.
void RefuseWithoutRoom(const std::string& folder, std::uint64_t bytes, const std::string& what) {
    struct statvfs space {};
    if (statvfs(folder.c_str(), &space) != 0) return; // the write itself reports the problem
    const std::uint64_t available = std::uint64_t(space.f_bavail) * space.f_frsize;
    if (bytes > available)
        throw ToolkitError(ErrorKind::kOutput,
                           what + " would take about " + std::to_string(bytes >> 20) +
                               " MiB, but its file system has " + std::to_string(available >> 20) +
                               " MiB free; nothing was written. Free some space or write "
                               "elsewhere");
}
