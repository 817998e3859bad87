/*
 * Turns the command line into one call of a Run function and its outcome into an exit status. The
 * effect is loaded first, because its parameters become options of the commands; the parser then
 * fills the fields of one Arguments object, mostly as plain text. After parsing, RunChosenCommand
 * reads those texts into numbers and modes, checks their ranges and starts the chosen command. A
 * few scans of the raw arguments run before the parser, for what must be known earlier: the
 * module, the version request and the command word. Errors travel as ToolkitError up to
 * RunCommandLine, which prints them and picks the status.
 */
#include "CommandLine.h"

#include "Commands.h"
#include "ControlCharacters.h"
#include "ExitCodes.h"
#include "OptionSuggestion.h"
#include "PresetFile.h"
#include "RetuneWords.h"
#include "ShippedPresets.h"
#include "UnitLimits.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// Printed as it stands, line breaks and indentation included, so the lines are wrapped by hand.
// The gain figures follow from the formula: 30 dB gives 10^(30/10) = 1000, and a factor of 1000 in
// amplitude is 20*log10(1000) = 60 dB of level.
constexpr const char* kRenderExamples =
    R"(The gain parameter scales the signal by 10^(dB/10): its -30 to 30 dB span
-60 to +60 dB of level (saved presets rely on this). The filter types ring at
very different levels; the summary states the output's peak, and --normalize
sets it.

INPUT "-" reads standard input (WAV, AU, Ogg, ... as it streams in; FLAC and CAF
are copied to a temporary file first); OUTPUT "-" writes standard output, as AU
when it is a pipe or as --type says (to a pipe: au, ogg or opus; the others go
back to their header); messages then go to standard error only. A WAV, CAF or
AIFF input's channel layout, broadcast extension and text entries are carried
into every output type that holds them.

Examples:
  corvane render voice.wav voice-bank.wav --normalize
  corvane render drums.flac drums-bank.wav --fundamental A2 --scale "major triad" --filter-type butterworth --mix 60
  corvane render pad.wav pad-glide.wav --interpolation-time 2 --at 1s:fundamental=300 --at 3s:scale=octaves
  corvane render in.aiff out.wav --preset dorian-drone --gain -6 --tail 4 --format pcm24
  corvane render in.wav out.wav --scale whole-tone --preset-name "Whole tones" --save-preset whole-tones.preset
  corvane render --normalize=-3 --jobs 2 --out-dir rendered *.wav --preset bell-choir
  corvane render drums.wav drums-melody.wav --midi examples/melody.mid --interpolation-time 0.05
  corvane render drums.wav drums-ringing.wav --midi examples/melody.mid --retune ring
  ffmpeg -i song.mp3 -f wav - | corvane render - - --normalize | sox -t au - song-bank.flac
)";

constexpr const char* kInfoExamples = R"(Examples:
  corvane info
)";

constexpr const char* kTuningExamples = R"(Examples:
  corvane tuning
  corvane tuning --fundamental 55 --scale "octatonic scale" --filters 48
  corvane tuning --preset fifths-shimmer --rate 48000
)";

constexpr const char* kResponseExamples = R"(Examples:
  corvane response --svg response.svg
  corvane response --scale "minor triad" --filters 12 --bandwidth 40 --svg triad.svg
  corvane response --filter-type comb --length 1 --rate 48000 --svg comb.svg
)";

constexpr const char* kDemoExamples = R"(Examples:
  corvane demo
  corvane demo /tmp/corvane-demo.wav
  corvane demo comb.wav --filter-type comb
)";

// The --module value, read before the options are built: they depend on the module.
std::string ModuleArgument(int argc, const char* const* argv) {
    // Accepts both "--module FILE" and "--module=FILE"; the first one found wins. The 9 is the
    // length of "--module=", so what follows the equals sign is returned. A "--module" at the very
    // end has no value and yields the empty string here; the parser deals with it later.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc) return argv[i + 1];
        if (std::strncmp(argv[i], "--module=", 9) == 0) return argv[i] + 9;
    }
    return "";
}

// The first argument that is not a top-level option: the command's name, or null.
const char* CommandWord(int argc, const char* const* argv) {
    // The value after "--module" is skipped, or it would be taken for the command: in "--module
    // FILE -q render in.wav out.wav" the result is "render". The form "--module=FILE" starts with
    // a dash and is passed over like a flag.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--module") == 0) {
            ++i;
            continue;
        }
        if (argv[i][0] != '-') return argv[i];
    }
    return nullptr;
}

// Whether --version (-V) comes before any command.
bool VersionAsked(int argc, const char* const* argv) {
    // The scan stops at the command word, so "corvane render --version" answers false. The value
    // of "--module" is stepped over for the same reason as in CommandWord.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) return true;
        if (std::strcmp(argv[i], "--module") == 0)
            ++i;
        else if (argv[i][0] != '-')
            return false;
    }
    return false;
}

// A finite number of at least lowest, a whole one when whole; throws ToolkitError (usage)
// "<option>: "<text>" is not <expected>" otherwise. Spaces are refused as parameter values
// refuse them.
double ReadNumber(const std::string& text, const std::string& option, double lowest, bool whole,
                  const std::string& expected) {
    // strtod stops at the first character it cannot use, so end has to reach the end of the text:
    // "1.5s" stops at the "s" and is refused. It also skips leading spaces silently, hence the
    // separate test of the first character. The isfinite test refuses "inf", "nan" and numbers too
    // large for a double. The cast is needed because isspace is undefined for negative char
    // values.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const bool read = !text.empty() && !std::isspace(static_cast<unsigned char>(text.front())) &&
                      end == text.c_str() + text.size() && std::isfinite(value);
    // lowest itself is accepted. With whole set, "512.0" passes, since the value is compared and
    // not its spelling, while "512.5" does not.
    if (!read || value < lowest || (whole && value != std::trunc(value)))
        throw ToolkitError(ErrorKind::kBadOption, option + ": \"" + text + "\" is not " + expected);
    return value;
}

// A sample rate in Hz, within the bounds that rates read from files have too.
double ReadRate(const std::string& text) {
    // The lower bound is checked in ReadNumber and the upper one here, so a rate that is too high
    // gets a message of its own. That message spells out 10 MHz and has to change together with
    // kHighestSampleRate.
    const double rate = ReadNumber(text, "--rate", kLowestSampleRate, false, "a sample rate in Hz");
    if (rate > kHighestSampleRate)
        throw ToolkitError(ErrorKind::kBadOption, "--rate: " + text + " Hz is above 10 MHz");
    return rate;
}

// The longest impulse response `response` analyses: a minute, and at most 2^22 frames, so the
// transform's buffers stay within a few hundred MB.
constexpr double kLongestResponse = 60.0;         // seconds
// Takes over from the one-minute limit above about 69905 Hz (4194304 / 60). At 44100 Hz a full
// minute is 2646000 frames and passes; at 96000 Hz the longest response is about 43.7 s.
constexpr double kMostResponseFrames = 4194304.0; // 2^22

// sampleRate must already be checked, since the frame limit depends on it. ReadNumber accepts its
// lowest value, so the smallest double above 0 is passed to refuse 0 itself.
double ReadResponseLength(const std::string& text, double sampleRate) {
    const double length =
        ReadNumber(text, "--length", std::nextafter(0.0, 1.0), false, "a time in seconds above 0");
    if (length > kLongestResponse)
        throw ToolkitError(ErrorKind::kBadOption, "--length: " + text +
                                                      " s is longer than a minute, the longest "
                                                      "response analysed");
    if (length * sampleRate > kMostResponseFrames)
        throw ToolkitError(ErrorKind::kBadOption,
                           "--length: " + text + " s at " + FormatNumber(float(sampleRate)) +
                               " Hz is more than 4194304 frames, the most analysed; give a "
                               "shorter --length or a lower --rate");
    return length;
}

double ReadTail(const std::string& text) {
    const double tail = ReadNumber(text, "--tail", 0.0, false, "a time in seconds, 0 or more");
    if (tail > kLongestTail)
        throw ToolkitError(ErrorKind::kBadOption, "--tail: " + text +
                                                      " s is more than the longest tail, " +
                                                      FormatNumber(float(kLongestTail)) + " s");
    return tail;
}

// --normalize's level: at most 0 dBFS.
double ReadNormalizeLevel(const std::string& text) {
    // The lower bound of minus infinity lets any finite number through ReadNumber, so that a level
    // out of range is reported with the allowed span instead of as unreadable.
    const double level = ReadNumber(text, "--normalize", -HUGE_VAL, false, "a level in dBFS");
    if (level > 0.0 || level < -200.0)
        throw ToolkitError(ErrorKind::kBadOption,
                           "--normalize: " + text + " dBFS is outside -200 to 0 dBFS");
    return level;
}

// The effect's parameters as options of one command; the texts are read once parsing is done.
class ParameterOptions {
public:
    // Call it once per object. Each option keeps a reference to its entry of mTexts, so the vector
    // gets its full size before the first option is added; growing it later, or moving the
    // object's texts, would leave the parser writing to the wrong place.
    void AddTo(CLI::App& command, const std::vector<ParameterOption>& parameters) {
        mTexts.resize(parameters.size());
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const ParameterOption& parameter = parameters[i];
            const auto& summary = parameter.summary;
            std::string range = summary.valueStrings.empty()
                                    ? RangeText(parameter)
                                    : "an entry's text, a word of it or its index, " +
                                          FormatNumber(summary.minValue) + " to " +
                                          FormatNumber(summary.maxValue) + " (see corvane info)";
            if (summary.unit == kAudioUnitParameterUnit_Hertz)
                range += ", or a note name (A2, C#4, Eb3)";
            if (summary.unit == kAudioUnitParameterUnit_Decibels)
                range += ", applied as 10^(dB/10)";
            // The symbol with dashes is the option's second name, when it differs.
            const std::string symbolSpelling = SymbolSpelling(parameter);
            // CLI11 reads a comma-separated list as several names of one option. Either name fills
            // the same text and the same count.
            const std::string names =
                "--" + parameter.spelling +
                (symbolSpelling == parameter.spelling ? "" : ",--" + symbolSpelling);
            mOptions.push_back(command
                                   .add_option(names, mTexts[i],
                                               summary.name + ": " + range + "; default " +
                                                   ValueText(parameter, summary.defaultValue))
                                   ->type_name(ValuePlaceholder(parameter))
                                   ->group("Parameters"));
        }
    }

    // The values given, read against each parameter's range and menu.
    std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>>
    Values(const std::vector<ParameterOption>& parameters) const {
        // Options that were not given are left out, so they do not overwrite what a preset
        // restores or the effect's defaults. parameters must be the list that AddTo got, in the
        // same order, because texts, options and parameters are matched by index. The values come
        // out in that order too, not in the order typed, and errors name the option by its first
        // spelling even when the second was used.
        std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>> values;
        for (std::size_t i = 0; i < mOptions.size(); ++i)
            if (mOptions[i]->count() > 0)
                values.emplace_back(
                    parameters[i].summary.id,
                    ParseParameterValue(parameters[i], mTexts[i], "--" + parameters[i].spelling));
        return values;
    }

private:
    std::vector<std::string> mTexts;
    // Owned by the CLI::App, so they are valid only while it lives.
    std::vector<CLI::Option*> mOptions;
};

// Everything the commands read from the command line.
struct Arguments {
    // Bound so that the parser accepts --module and the help lists it. The loading takes the value
    // from ModuleArgument, before this field is filled.
    std::string modulePath;
    bool quiet = false;   // given before the command
    bool version = false; // answered before parsing; here for the help
    RenderOptions render;
    // How many are right depends on --out-dir, so the count is checked in RunChosenCommand and not
    // by the parser.
    std::vector<std::string> files;
    std::string outDir;
    // Numbers are kept as text, defaults included, and go through ReadNumber after parsing, so
    // that a bad value is reported in this program's own wording and strictness.
    std::string jobsText = "1";
    std::string normalizeText;
    // Like the other option pointers here, set by BuildCommands and owned by the CLI::App. Its
    // count tells whether the option was given, which the text cannot always show.
    CLI::Option* normalizeOption = nullptr;
    CLI::Option* formatOption = nullptr;
    std::string dither = "none";
    std::vector<std::string> scheduled;
    // Shown as the default in the help, but applied only when --format was given; otherwise the
    // format stays unset and the output's file type can decide.
    std::string format = "float";
    std::string blockText = std::to_string(kDefaultBlockFrames);
    std::string midiChannelText;
    std::string retuneText = "clear";
    CLI::Option* midiChannelOption = nullptr;
    std::string tailText = "0";
    std::string tuningRateText = "44100";
    std::string responseRateText = "44100";
    std::string lengthText = "2";
    std::string presetName;
    CLI::Option* presetNameOption = nullptr;
    TuningOptions tuning;
    ResponseOptions response;
    DemoOptions demo;
    // One object per command, since each binds its options to texts of its own.
    ParameterOptions renderParameters, tuningParameters, responseParameters, demoParameters;
};

void AddPresetOption(CLI::App& command, std::string& path) {
    command
        .add_option("--preset", path,
                    "restore this preset before the parameter options apply: a preset file (an "
                    "XML property list) or a shipped preset's name (listed below)")
        ->type_name("FILE|NAME");
}

// The quiet flag of a command, also given before the command.
void AddQuietFlag(CLI::App& command, bool& quiet, const std::string& what) {
    command.add_flag("-q,--quiet", quiet, what);
}

// The options keep references into arguments, so that object must stay in place and alive until
// parsing is done. parameters is empty when the effect could not be loaded; the commands then
// exist without parameter options, which is enough for their help.
void BuildCommands(CLI::App& app, Arguments& arguments,
                   const std::vector<ParameterOption>& parameters) {
    app.add_option("--module", arguments.modulePath,
                   "load the effect from this module instead of the one built with corvane")
        ->type_name("FILE");
    AddQuietFlag(app, arguments.quiet,
                 "no progress bar, no notes, no summary (for any command); warnings and errors "
                 "still go to standard error");
    app.add_flag("-V,--version", arguments.version, "show corvane's version");

    CLI::App* render = app.add_subcommand(
        "render", "Render an audio file (any that libsndfile reads, 1 to " +
                      std::to_string(kMostChannels) +
                      " channels, at its own rate) through the effect into another file, or many "
                      "files into a folder.");
    render
        ->add_option("FILES", arguments.files,
                     "INPUT OUTPUT: the audio file to render (\"-\": standard input) and the "
                     "file to write (.wav, .aiff, .flac, .ogg, .opus, .caf, .w64, .rf64, .au; "
                     "\"-\": standard output), which appears only when the render succeeds. "
                     "With --out-dir: every file is an input")
        ->required();
    render
        ->add_option("--out-dir", arguments.outDir,
                     "render every input into this folder under its own name")
        ->type_name("DIR");
    render
        ->add_option("--jobs", arguments.jobsText,
                     "with --out-dir: files rendered at a time, each by its own instance "
                     "(default 1)")
        ->type_name("N");
    arguments.renderParameters.AddTo(*render, parameters);
    render
        ->add_option("--block", arguments.blockText,
                     "frames per render call, 1 to the effect's maximum (default " +
                         std::to_string(kDefaultBlockFrames) + ")")
        ->type_name("FRAMES");
    // Without allow_extra_args(false), an option bound to a vector takes the arguments that follow
    // as further values: in "--at 1s:gain=3 out.wav" the file name would be taken for a second
    // change. With it, each --at takes one value and can be repeated.
    render
        ->add_option("--at", arguments.scheduled,
                     "change a parameter at that frame of the input (44100) or time in seconds "
                     "(1.5s), as an event scheduled inside the render call; NAME is a parameter "
                     "option's name (below), VALUE as for that option; repeatable, any number")
        ->type_name("TIME:NAME=VALUE")
        ->allow_extra_args(false);
    // Kept for needs() below, which makes --midi-channel without --midi a parsing error.
    CLI::Option* midi =
        render
            ->add_option("--midi", arguments.render.midi.path,
                         "a Standard MIDI File whose notes set the fundamental at their times "
                         "(the most recent held note wins; pitch bend moves it by up to 2 "
                         "semitones)")
            ->type_name("FILE");
    arguments.midiChannelOption =
        render
            ->add_option("--midi-channel", arguments.midiChannelText,
                         "follow only this MIDI channel, 1 to 16 (default: every channel)")
            ->type_name("N")
            ->needs(midi);
    render
        ->add_option("--retune", arguments.retuneText,
                     "how the bank takes a change of fundamental, bandwidth, scale, number of "
                     "filters or filter type: clear (every change silences the filters' ringing, "
                     "and a glide steps once per render call, so it depends on --block) or ring "
                     "(the filters ring on through changes, and a glide steps on a fixed grid of "
                     "frames, the same at every --block; best with --midi). Not saved in presets "
                     "(default clear)")
        ->type_name("clear|ring");
    AddPresetOption(*render, arguments.render.settings.presetPath);
    render
        ->add_option("--save-preset", arguments.render.savePreset,
                     "write the state after the options (before any --at change) as a "
                     "preset file, under the current preset name")
        ->type_name("FILE");
    arguments.presetNameOption =
        render
            ->add_option("--preset-name", arguments.presetName,
                         "set the preset name first (default: the restored preset's, or "
                         "\"Untitled\")")
            ->type_name("NAME");
    render
        ->add_option("--tail", arguments.tailText,
                     "render this much silence after the input so the bank rings out, at most " +
                         FormatNumber(float(kLongestTail)) +
                         " (default 0: the output is as long as the input)")
        ->type_name("SECONDS");
    arguments.formatOption =
        render
            ->add_option("--format", arguments.format,
                         "samples of the output: float (32-bit, the effect's own; the default "
                         "where the file type holds it), pcm16 or pcm24 (rounded to the nearest "
                         "step, clipped to -1 ... 1; "
                         "the default for FLAC)")
            ->type_name("float|pcm16|pcm24");
    render
        ->add_option("--dither", arguments.dither,
                     "before integer samples are rounded to the nearest step: none (the default) "
                     "or tpdf, triangular noise of up to +-1 step that leaves no distortion "
                     "correlated with the signal, at a noise floor 4.8 dB above rounding's")
        ->type_name("none|tpdf");
    render
        ->add_option("--type", arguments.render.type,
                     "the output's file type instead of its extension's: wav, aiff, flac, ogg, "
                     "opus, caf, w64, rf64 or au")
        ->type_name("TYPE");
    // A flag, so that it never takes the next argument (a file name) for its level: the level
    // comes only as --normalize=DBFS.
    arguments.normalizeOption =
        render
            ->add_flag("--normalize{-1}", arguments.normalizeText,
                       "scale the finished render so its peak sits at -1 dBFS, or at DBFS with "
                       "--normalize=DBFS (-200 to 0), before any conversion to integers")
            ->type_name("[=DBFS]");
    // Bound to a field other than that of the flag before the command; RunChosenCommand joins the
    // two.
    AddQuietFlag(*render, arguments.render.quiet,
                 "no progress bar, no notes, no summary; warnings still go to standard error");
    render->footer(ShippedPresetsHelp() + "\n" + kRenderExamples);

    app.add_subcommand("info", "Show the effect's parameters as it describes them: name, unit, "
                               "range, default, menu entries.")
        ->footer(kInfoExamples);

    // This command and response have no quiet flag of their own: through fallthrough, a -q written
    // after them reaches the flag of the app.
    CLI::App* tuning = app.add_subcommand(
        "tuning", "Show the centre frequency of every active filter slot, measured through the "
                  "effect, with its nearest note (A4 = 440 Hz) and deviation in cents.");
    arguments.tuningParameters.AddTo(*tuning, parameters);
    AddPresetOption(*tuning, arguments.tuning.settings.presetPath);
    tuning->add_option("--rate", arguments.tuningRateText, "sample rate (default 44100)")
        ->type_name("HZ");
    tuning->footer(ShippedPresetsHelp() + "\n" + kTuningExamples);

    CLI::App* response = app.add_subcommand(
        "response", "Draw the bank's magnitude response, measured from its impulse response, as "
                    "an SVG: dB over log frequency, slot frequencies marked.");
    arguments.responseParameters.AddTo(*response, parameters);
    AddPresetOption(*response, arguments.response.settings.presetPath);
    response->add_option("--svg", arguments.response.svgPath, "the SVG file to write")
        ->type_name("FILE")
        ->required();
    response->add_option("--rate", arguments.responseRateText, "sample rate (default 44100)")
        ->type_name("HZ");
    response
        ->add_option("--length", arguments.lengthText,
                     "length of the impulse response analysed (default 2)")
        ->type_name("SECONDS");
    response->footer(ShippedPresetsHelp() + "\n" + kResponseExamples);

    CLI::App* demo = app.add_subcommand(
        "demo", "Render a built-in excitation (clicks and noise bursts) through the default "
                "parameters into a WAV file, and show the tuning.");
    demo->add_option("OUTPUT", arguments.demo.output,
                     "the file to write (default corvane-demo.wav)");
    arguments.demoParameters.AddTo(*demo, parameters);
    AddQuietFlag(*demo, arguments.demo.quiet,
                 "no progress bar, no notes, no summary; warnings still go to standard error");
    demo->footer(kDemoExamples);
}

// The preset file a --preset value names; empty when none was given.
std::string ResolvePresetValue(const std::string& value) {
    // An empty value is passed through, so that a command without --preset does not start a search
    // for a preset.
    return value.empty() ? value : ResolvePreset(value);
}

// Call it after a successful parse, with the same parameters as BuildCommands. Each branch reads
// its texts before it starts the work, so a bad value in any of them is reported before a file is
// rendered. The last command, demo, has no test of its own: the parser guarantees exactly one
// command, so a new one needs a branch ahead of it or it would run as demo.
int RunChosenCommand(const CLI::App& app, Arguments& arguments, const EffectModule& module,
                     const std::vector<ParameterOption>& parameters, std::ostream& out) {
    if (app.got_subcommand("render")) {
        RenderOptions& options = arguments.render;
        options.quiet = options.quiet || arguments.quiet;
        options.settings.values = arguments.renderParameters.Values(parameters);
        // Read even when --retune was not given: the default text "clear" takes the same road, so
        // the mode is set in every render.
        options.settings.retuneMode = ParseRetuneMode(arguments.retuneText, "--retune");
        options.settings.presetPath = ResolvePresetValue(options.settings.presetPath);
        if (arguments.presetNameOption->count() > 0) {
            // Refused even when no preset is saved: the summary shows the name on the terminal.
            RefuseControlCharacters(arguments.presetName, "--preset-name");
            // Assigned only when the option was given, so that the restored preset's name is
            // otherwise kept.
            options.settings.presetName = arguments.presetName;
        }
        if (arguments.formatOption->count() > 0)
            options.format = ParseSampleFormat(arguments.format);
        options.dither = ParseDither(arguments.dither);
        // The range of --block is the unit's; RenderFile checks it before any work. Beyond
        // +-1e15 every value is refused alike, and the conversion cannot overflow.
        options.blockFrames = std::int64_t(std::clamp(
            ReadNumber(arguments.blockText, "--block", -HUGE_VAL, true, "a whole number of frames"),
            -1e15, 1e15));
        options.tailSeconds = ReadTail(arguments.tailText);
        if (arguments.normalizeOption->count() > 0)
            options.normalizeDecibels = ReadNormalizeLevel(arguments.normalizeText);
        for (const std::string& text : arguments.scheduled)
            options.changes.push_back(ParseScheduledChange(parameters, text));
        // Without the option the channel stays unset, which means that every channel is followed.
        // Users count channels from 1 and the options from 0, so "10" is stored as 9. The check
        // against 16 comes before the conversion, which therefore fits in a byte.
        if (arguments.midiChannelOption->count() > 0) {
            const double channel = ReadNumber(arguments.midiChannelText, "--midi-channel", 1.0,
                                              true, "a MIDI channel from 1 to 16");
            if (channel > 16)
                throw ToolkitError(ErrorKind::kBadOption,
                                   "--midi-channel: " + arguments.midiChannelText +
                                       " is not a MIDI channel from 1 to 16");
            options.midi.channel = std::uint8_t(channel - 1);
        }
        if (!arguments.outDir.empty()) {
            // The value ends up between 1 and 64, so the conversion to unsigned is exact and
            // RunBatch gets the one worker or more that it relies on.
            const double jobs = ReadNumber(arguments.jobsText, "--jobs", 1.0, true,
                                           "a whole number of files at a time, 1 or more");
            if (jobs > 64)
                throw ToolkitError(ErrorKind::kBadOption, "--jobs: " + arguments.jobsText +
                                                              " is more than 64 files at a time");
            // Each render of a batch gets a copy of these options, so they would all write the
            // same preset file.
            if (!options.savePreset.empty())
                throw ToolkitError(ErrorKind::kBadOption,
                                   "--save-preset takes one render; save the preset with a "
                                   "render of one file, then give it to the batch with --preset");
            // input and output are still empty in options; RunBatch sets them in its copy for each
            // file.
            return RunBatch(module, arguments.files, arguments.outDir, unsigned(jobs), options,
                            out);
        }
        if (arguments.files.size() != 2)
            throw ToolkitError(ErrorKind::kBadOption,
                               "render takes INPUT and OUTPUT (" +
                                   std::to_string(arguments.files.size()) +
                                   " files given); to render many files, add --out-dir DIR");
        options.input = arguments.files[0];
        options.output = arguments.files[1];
        return RunRender(module, options, out);
    }
    if (app.got_subcommand("info")) return RunInfo(module, out);
    if (app.got_subcommand("tuning")) {
        arguments.tuning.settings.values = arguments.tuningParameters.Values(parameters);
        arguments.tuning.settings.presetPath =
            ResolvePresetValue(arguments.tuning.settings.presetPath);
        arguments.tuning.sampleRate = ReadRate(arguments.tuningRateText);
        return RunTuning(module, arguments.tuning, out);
    }
    if (app.got_subcommand("response")) {
        arguments.response.settings.values = arguments.responseParameters.Values(parameters);
        arguments.response.settings.presetPath =
            ResolvePresetValue(arguments.response.settings.presetPath);
        // The rate comes first, because ReadResponseLength uses it to turn seconds into frames.
        arguments.response.sampleRate = ReadRate(arguments.responseRateText);
        arguments.response.lengthSeconds =
            ReadResponseLength(arguments.lengthText, arguments.response.sampleRate);
        arguments.response.quiet = arguments.quiet;
        return RunResponse(module, arguments.response, out);
    }
    arguments.demo.settings.values = arguments.demoParameters.Values(parameters);
    arguments.demo.quiet = arguments.demo.quiet || arguments.quiet;
    return RunDemo(module, arguments.demo, out);
}

} // namespace

// Reports failures through the returned status and err. argv must hold the program's name in
// argv[0], since the scans start at argv[1].
int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        // Answered before the effect is loaded, so the version can be shown even when the loading
        // fails.
        if (VersionAsked(argc, argv)) {
            out << "corvane " << CORVANE_VERSION << "\n";
            return int(ExitCode::kSuccess);
        }
        // The parameter options come from the effect, so it is loaded before parsing; when it
        // cannot be, help still works and any command reports why.
        std::unique_ptr<EffectModule> module;
        std::vector<ParameterOption> parameters;
        // Held back until parsing is over, so that a request for help is answered first.
        std::optional<ToolkitError> loadError;
        try {
            module = std::make_unique<EffectModule>(ModuleArgument(argc, argv));
            // The unit is a temporary that ends with this statement; only its list of parameters
            // is kept for building the options.
            parameters = EffectUnit(*module).Parameters();
        } catch (const ToolkitError& error) {
            loadError = error;
        }

        CLI::App app("corvane: runs audio through the effect's bank of tuned filters.", "corvane");
        // Exactly one command is required, and RunChosenCommand counts on it.
        app.require_subcommand(1);
        // Must come before BuildCommands: a CLI11 subcommand copies this setting from its parent
        // when it is created.
        app.fallthrough(); // --module may follow the command
        app.get_formatter()->column_width(36);
        Arguments arguments;
        BuildCommands(app, arguments, parameters);
        app.footer(std::string("Run 'corvane COMMAND --help' for a command's options and "
                               "examples.\n\n") +
                   ExitCodeHelp());
        // The filter matters: without one, get_subcommands returns the commands already parsed,
        // and at this point there are none.
        const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
        const char* word = CommandWord(argc, argv);
        // Looks at the whole line, because help may be asked for before or after the command.
        const bool helpAsked = std::any_of(argv + 1, argv + argc, [](const char* argument) {
            return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
        });
        // Without a command nothing is done: the help says what there is, and the status is a
        // usage error's, so a script whose command word went missing does not pass as done.
        if (!word && !helpAsked) {
            out << app.help("", CLI::AppFormatMode::Normal);
            return int(ExitCode::kUsage);
        }
        // Checked ahead of the parser to give a message that lists the commands. It also applies
        // when help is asked for, so an unknown word with --help is still an error.
        if (word && std::none_of(commands.begin(), commands.end(), [&](const CLI::App* command) {
                return command->get_name() == word;
            }))
            throw ToolkitError(ErrorKind::kBadOption,
                               std::string("there is no command '") + word +
                                   "'; the commands are render, info, tuning, response and demo "
                                   "(see corvane --help)");
        // Left out when help is asked for, so that a mistyped option does not keep the help from
        // being shown. The check above ensures that get_subcommand finds the word.
        if (word && !helpAsked)
            RefuseUnknownOptions(std::vector<std::string>(argv + 1, argv + argc), app,
                                 *app.get_subcommand(word));
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            // CLI11 passes this on to the command parsed so far, so "corvane render --help" prints
            // the help of render. CallForHelp derives from ParseError, so its handler has to come
            // first.
            out << app.help("", CLI::AppFormatMode::Normal);
            return int(ExitCode::kSuccess);
        } catch (const CLI::ParseError& error) {
            // Some of CLI11's exceptions signal success and carry the code 0; those are left to
            // the library. Real parsing errors are thrown again as ToolkitError, so they reach the
            // outer handler and get the same prefix and status as other usage errors.
            if (error.get_exit_code() == 0) return app.exit(error, out, err);
            throw ToolkitError(ErrorKind::kBadOption,
                               std::string(error.what()) +
                                   "; run 'corvane --help' or 'corvane COMMAND --help' for the "
                                   "options and examples");
        }
        // Must stay ahead of the next line: after a failed load, module can be null.
        if (loadError) throw *loadError;
        return RunChosenCommand(app, arguments, *module, parameters, out);
    } catch (const ToolkitError& error) {
        err << "corvane: error: " << error.what() << "\n";
        return int(ExitCodeFor(error.Kind()));
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this handler must precede the general one to
        // give its advice.
        err << "corvane: error: out of memory; give a shorter length or a lower rate, or free "
               "some memory\n";
        return int(ErrorKind::kInternal);
    } catch (const std::exception& error) {
        err << "corvane: error: unexpected failure: " << error.what() << "\n";
        return int(ErrorKind::kInternal);
    }
}
