/*
 * Turns the command line into option structures, runs one command on them and returns its exit
 * status. The effect module is loaded before parsing because its parameters become options of
 * render, tuning and response. The parser leaves numbers and parameter values as text in
 * Arguments; RunChosenCommand converts the text its command needs and then calls it. A load
 * failure is held back until parsing is over, so help can be shown without a module. CommandError
 * and other standard exceptions end as a message on err and an exit code.
 */
#include "CommandLine.h"

#include "Commands.h"
#include "ExitCodes.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// Raw literals keep quotes and line breaks as typed, and each becomes the footer of its command's
// help. The --at values are frames: in a 44100 Hz file, 44100 is one second in and 132300 is
// three.
constexpr const char* kRenderExamples = R"(Examples:
  corvane render voice.wav voice-bank.wav
  corvane render drums.flac drums-bank.wav --fundamental 110 --scale "major triad" --filter-type butterworth --mix 60
  corvane render pad.wav pad-glide.wav --interpolation-time 2 --at 44100:fundamental=300 --at 132300:scale=octaves
  corvane render in.aiff out.wav --preset dark.preset --gain -6 --tail 4 --format pcm24
  corvane render in.wav out.wav --scale 9 --preset-name "Whole tones" --save-preset whole-tones.preset
)";

constexpr const char* kInfoExamples = R"(Examples:
  corvane info
)";

constexpr const char* kTuningExamples = R"(Examples:
  corvane tuning
  corvane tuning --fundamental 55 --scale "octatonic scale" --filters 48
  corvane tuning --preset whole-tones.preset --rate 48000
)";

constexpr const char* kResponseExamples = R"(Examples:
  corvane response --svg response.svg
  corvane response --scale "minor triad" --filters 12 --bandwidth 40 --svg triad.svg
  corvane response --filter-type comb --length 1 --rate 48000 --svg comb.svg
)";

constexpr const char* kDemoExamples = R"(Examples:
  corvane demo
  corvane demo /tmp/corvane-demo.wav
)";

// The --module value, read before the options are built: they depend on the module.
std::string ModuleArgument(int argc, const char* const* argv) {
    // Accepts both spellings the parser does, "--module FILE" and "--module=FILE"; the 9 is the
    // length of "--module=". The first match wins, and a last "--module" with nothing after it
    // counts as not given.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc) return argv[i + 1];
        if (std::strncmp(argv[i], "--module=", 9) == 0) return argv[i] + 9;
    }
    return "";
}

// The first argument that is not a top-level option: the command's name, or null.
const char* CommandWord(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--module") == 0) {
            // Steps over the option's value, which would otherwise pass for the command: in
            // "corvane --module fx render" the word is "render", not "fx". The "--module=fx"
            // spelling needs no such step, since it starts with a dash.
            ++i;
            continue;
        }
        if (argv[i][0] != '-') return argv[i];
    }
    return nullptr;
}

// A finite number of at least lowest, a whole one when whole; throws CommandError (usage)
// "<option>: "<text>" is not <expected>" otherwise.
double ReadNumber(const std::string& text, const std::string& option, double lowest, bool whole,
                  const std::string& expected) {
    // strtod leaves end at the first character it did not use, so comparing it with the end of the
    // text refuses "12x". Empty text would pass that comparison, hence its own test. The finite
    // test refuses "nan", "inf" and overflowing text such as "1e400".
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    const bool read = !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
    // The bound itself is accepted. With whole set, "512" and "512.0" pass, while "512.5" fails
    // because it truncates to 512. NaN never gets as far as these comparisons, which it would slip
    // through.
    if (!read || value < lowest || (whole && value != std::trunc(value)))
        throw CommandError(ExitCode::kUsage, option + ": \"" + text + "\" is not " + expected);
    return value;
}

// A sample rate in Hz, from 1 Hz to 10 MHz: beyond any audio interface, and small enough that
// a few seconds of frames fit in memory.
double ReadRate(const std::string& text) {
    const double rate = ReadNumber(text, "--rate", 1.0, false, "a sample rate in Hz");
    if (rate > 1e7) throw CommandError(ExitCode::kUsage, "--rate: " + text + " Hz is above 10 MHz");
    return rate;
}

// The effect's parameters as options of one command; the texts are read once parsing is done.
class ParameterOptions {
public:
    // Call once per object, before parsing. The options keep references into mTexts, so this
    // object must stay in place until the texts have been read.
    void AddTo(CLI::App& command, const std::vector<ParameterOption>& parameters) {
        // Sized in full before the loop: growing the vector later could move the strings and leave
        // earlier options bound to dead storage.
        mTexts.resize(parameters.size());
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const ParameterOption& parameter = parameters[i];
            const auto& summary = parameter.summary;
            // A parameter with a menu accepts an entry's text or its index, so its help gives the
            // index range; the others show their numeric range.
            const std::string range =
                summary.valueStrings.empty()
                    ? RangeText(parameter)
                    : "an entry's text or index, " + FormatNumber(summary.minValue) + " to " +
                          FormatNumber(summary.maxValue) + " (see corvane info)";
            // The symbol with dashes is the option's second name, when it differs.
            const std::string symbolSpelling = SymbolSpelling(parameter);
            // CLI11 takes alternative names as one comma-separated list. The second is left out
            // when it equals the first.
            const std::string names =
                "--" + parameter.spelling +
                (symbolSpelling == parameter.spelling ? "" : ",--" + symbolSpelling);
            // One option is added per parameter in order, so index i means the same parameter in
            // mOptions, mTexts and the parameter list.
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
        // Pass the same list that AddTo was given, since entries are matched by index. Parameters
        // not named on the command line are left out rather than sent as defaults, so they do not
        // override what a preset restored.
        std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>> values;
        for (std::size_t i = 0; i < mOptions.size(); ++i)
            if (mOptions[i]->count() > 0)
                values.emplace_back(
                    parameters[i].summary.id,
                    ParseParameterValue(parameters[i], mTexts[i], "--" + parameters[i].spelling));
        return values;
    }

private:
    // Text as typed, bound by reference to the options.
    std::vector<std::string> mTexts;
    // The CLI::App owns these, so they are valid only while it lives.
    std::vector<CLI::Option*> mOptions;
};

// Everything the commands read from the command line.
struct Arguments {
    std::string modulePath;
    RenderOptions render;
    // One FRAME:NAME=VALUE text per --at, in the order given.
    std::vector<std::string> scheduled;
    std::string format = "float";
    // Any finite whole number is accepted here, then clamped to 1e15 either way before the
    // conversion to a 64-bit integer: 1e300 becomes 1e15, which fits, whereas converting 1e300
    // directly would be undefined.
    std::string blockText = "512";
    std::string tailText = "0";
    std::string tuningRateText = "44100";
    std::string responseRateText = "44100";
    std::string lengthText = "2";
    std::string presetName;
    // Its count tells a name that was given, even an empty one, from no name at all.
    CLI::Option* presetNameOption = nullptr;
    TuningOptions tuning;
    ResponseOptions response;
    DemoOptions demo;
    // Separate sets, because each command has its own options bound to its own texts.
    ParameterOptions renderParameters, tuningParameters, responseParameters;
};

// Shared by render, tuning and response. The path is bound by reference and stays empty when the
// option is absent, which UnitSettings takes as no preset.
void AddPresetOption(CLI::App& command, std::string& path) {
    command
        .add_option("--preset", path,
                    "restore this preset file (an XML property list) before the parameter "
                    "options apply")
        ->type_name("FILE");
}

// Only declares options and where their values go; nothing is converted or run here. With an empty
// parameter list the commands still exist, just without parameter options, which is how help works
// when the effect did not load.
void BuildCommands(CLI::App& app, Arguments& arguments,
                   const std::vector<ParameterOption>& parameters) {
    // Declared so that the parser accepts the option and help lists it. The module itself is
    // already loaded by now, from ModuleArgument's own look at the arguments.
    app.add_option("--module", arguments.modulePath,
                   "load the effect from this module instead of the one built with corvane")
        ->type_name("FILE");

    CLI::App* render = app.add_subcommand(
        "render", "Render an audio file (any that libsndfile reads, any number of channels, at "
                  "its own rate) through the effect into another file.");
    render->add_option("INPUT", arguments.render.input, "the audio file to render")->required();
    render
        ->add_option("OUTPUT", arguments.render.output,
                     "the file to write (.wav, .aiff, .flac, .caf, .w64, .rf64, .au); it "
                     "appears only when the render succeeds")
        ->required();
    arguments.renderParameters.AddTo(*render, parameters);
    render
        ->add_option("--block", arguments.blockText,
                     "frames per render call, 1 to the effect's maximum (default 512)")
        ->type_name("FRAMES");
    // An option bound to a vector would by default take all the values that follow. Turning extra
    // arguments off gives each --at exactly one, so in "render --at 44100:fundamental=300 in.wav
    // out.wav" the two files remain INPUT and OUTPUT.
    render
        ->add_option("--at", arguments.scheduled,
                     "change a parameter at that frame of the input, as an event scheduled "
                     "inside the render call; NAME is a parameter option's name (below), VALUE "
                     "as for that option; repeatable")
        ->type_name("FRAME:NAME=VALUE")
        ->allow_extra_args(false);
    AddPresetOption(*render, arguments.render.settings.presetPath);
    render
        ->add_option("--save-preset", arguments.render.savePreset,
                     "write the state after the options (before any --at change) as a "
                     "preset file, under the current preset name")
        ->type_name("FILE");
    // The option is kept so that its count can be asked after parsing.
    arguments.presetNameOption =
        render
            ->add_option("--preset-name", arguments.presetName,
                         "set the preset name first (default: the restored preset's, or "
                         "\"Untitled\")")
            ->type_name("NAME");
    render
        ->add_option("--tail", arguments.tailText,
                     "render this much silence after the input so the bank rings out "
                     "(default 0: the output is as long as the input)")
        ->type_name("SECONDS");
    render
        ->add_option("--format", arguments.format,
                     "samples of the output: float (32-bit, the effect's own, the default), "
                     "pcm16 or pcm24 (clipped to -1 ... 1)")
        ->type_name("float|pcm16|pcm24");
    render->add_flag("--quiet", arguments.render.quiet, "no progress bar, no summary");
    render->footer(kRenderExamples);

    app.add_subcommand("info", "Show the effect's parameters as it describes them: name, unit, "
                               "range, default, menu entries.")
        ->footer(kInfoExamples);

    CLI::App* tuning = app.add_subcommand(
        "tuning", "Show the centre frequency of every active filter slot, measured through the "
                  "effect, with its nearest note (A4 = 440 Hz) and deviation in cents.");
    arguments.tuningParameters.AddTo(*tuning, parameters);
    AddPresetOption(*tuning, arguments.tuning.settings.presetPath);
    tuning->add_option("--rate", arguments.tuningRateText, "sample rate (default 44100)")
        ->type_name("HZ");
    tuning->footer(kTuningExamples);

    CLI::App* response = app.add_subcommand(
        "response", "Draw the bank's magnitude response, measured from its impulse response, as "
                    "an SVG: dB over log frequency, slot frequencies marked.");
    arguments.responseParameters.AddTo(*response, parameters);
    AddPresetOption(*response, arguments.response.settings.presetPath);
    // The one required option: unlike demo, this command has no default output name.
    response->add_option("--svg", arguments.response.svgPath, "the SVG file to write")
        ->type_name("FILE")
        ->required();
    response->add_option("--rate", arguments.responseRateText, "sample rate (default 44100)")
        ->type_name("HZ");
    response
        ->add_option("--length", arguments.lengthText,
                     "length of the impulse response analysed (default 2)")
        ->type_name("SECONDS");
    response->footer(kResponseExamples);

    CLI::App* demo = app.add_subcommand(
        "demo", "Render a built-in excitation (clicks and noise bursts) through the default "
                "parameters into a WAV file, and show the tuning.");
    demo->add_option("OUTPUT", arguments.demo.output,
                     "the WAV file to write (default corvane-demo.wav)");
    demo->add_flag("--quiet", arguments.demo.quiet, "no progress bar");
    demo->footer(kDemoExamples);
}

// Call after a successful parse, with the parameter list the options were built from. Text is
// converted before the command starts, so a bad value throws before any audio is opened or
// rendered.
int RunChosenCommand(const CLI::App& app, Arguments& arguments, const EffectModule& module,
                     const std::vector<ParameterOption>& parameters, std::ostream& out) {
    if (app.got_subcommand("render")) {
        RenderOptions& options = arguments.render;
        options.settings.values = arguments.renderParameters.Values(parameters);
        // Without the option, presetName stays unset and the restored or default name remains.
        if (arguments.presetNameOption->count() > 0)
            options.settings.presetName = arguments.presetName;
        options.format = ParseSampleFormat(arguments.format);
        // The range of --block is the unit's; RunRender checks it.
        options.blockFrames = std::int64_t(std::clamp(
            ReadNumber(arguments.blockText, "--block", -HUGE_VAL, true, "a whole number of frames"),
            -1e15, 1e15));
        options.tailSeconds =
            ReadNumber(arguments.tailText, "--tail", 0.0, false, "a time in seconds, 0 or more");
        // Parsed in command-line order, so changes for the same frame enter the list as they were
        // typed.
        for (const std::string& text : arguments.scheduled)
            options.changes.push_back(ParseScheduledChange(parameters, text));
        return RunRender(module, options, out);
    }
    if (app.got_subcommand("info")) return RunInfo(module, out);
    if (app.got_subcommand("tuning")) {
        arguments.tuning.settings.values = arguments.tuningParameters.Values(parameters);
        arguments.tuning.sampleRate = ReadRate(arguments.tuningRateText);
        return RunTuning(module, arguments.tuning, out);
    }
    if (app.got_subcommand("response")) {
        arguments.response.settings.values = arguments.responseParameters.Values(parameters);
        arguments.response.sampleRate = ReadRate(arguments.responseRateText);
        // nextafter gives the smallest double above 0. ReadNumber accepts its lower bound, so this
        // turns "at least" into "above": 0 is refused and any positive time passes.
        arguments.response.lengthSeconds =
            ReadNumber(arguments.lengthText, "--length", std::nextafter(0.0, 1.0), false,
                       "a time in seconds above 0");
        return RunResponse(module, arguments.response, out);
    }
    // The parser demands one of the declared commands, so only demo is left here.
    return RunDemo(module, arguments.demo, out);
}

} // namespace

int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        // The parameter options come from the effect, so it is loaded before parsing; when it
        // cannot be, help still works and any command reports why.
        std::unique_ptr<EffectModule> module;
        std::vector<ParameterOption> parameters;
        std::optional<CommandError> loadError;
        try {
            // The unit made on the next line is temporary; only its parameter descriptions are
            // kept. Only CommandError is held back here, and any other exception goes to the outer
            // handlers and ends the run.
            module = std::make_unique<EffectModule>(ModuleArgument(argc, argv));
            parameters = EffectUnit(*module).Parameters();
        } catch (const CommandError& error) {
            loadError = error;
        }

        CLI::App app("corvane: runs audio through the effect's bank of tuned filters.", "corvane");
        // Exactly one command must be given.
        app.require_subcommand(1);
        app.fallthrough(); // --module may follow the command
        app.get_formatter()->column_width(36);
        // Declared outside the parse block because the options refer to it and RunChosenCommand
        // reads it afterwards.
        Arguments arguments;
        BuildCommands(app, arguments, parameters);
        app.footer(std::string("Run 'corvane COMMAND --help' for a command's options and "
                               "examples.\n\n") +
                   kExitCodeHelp);
        // The filter makes CLI11 return every declared command. Without a filter it returns the
        // ones parsed so far, and there are none yet.
        const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
        const char* word = CommandWord(argc, argv);
        // Starts past the program name. A bare "corvane --help" has no command word, and this
        // keeps it from being refused below.
        const bool helpAsked = std::any_of(argv + 1, argv + argc, [](const char* argument) {
            return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
        });
        if (!word && !helpAsked)
            throw CommandError(ExitCode::kUsage, "give a command: render, info, tuning, response "
                                                 "or demo (see corvane --help)");
        // Checked before parsing, so a mistyped command gets this message with the list of
        // commands rather than the parser's own.
        if (word && std::none_of(commands.begin(), commands.end(), [&](const CLI::App* command) {
                return command->get_name() == word;
            }))
            throw CommandError(ExitCode::kUsage,
                               std::string("there is no command '") + word +
                                   "'; the commands are render, info, tuning, response and demo "
                                   "(see corvane --help)");
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            // CLI11 passes the request on to the command it has parsed, so "corvane render --help"
            // prints render's help and "corvane --help" the general one.
            out << app.help("", CLI::AppFormatMode::Normal);
            return int(ExitCode::kSuccess);
        } catch (const CLI::ParseError& error) {
            // CLI11 also uses exceptions for requests that are not failures, and those carry exit
            // code 0. Real parse errors become CommandError, so they leave with this program's
            // usage code instead of CLI11's number.
            if (error.get_exit_code() == 0) return app.exit(error, out, err);
            throw CommandError(ExitCode::kUsage,
                               std::string(error.what()) +
                                   "; run 'corvane --help' or 'corvane COMMAND --help' for the "
                                   "options and examples");
        }
        // Must come before the next line, which dereferences module: it is null when the module
        // failed to load. Help has already returned by now.
        if (loadError) throw *loadError;
        return RunChosenCommand(app, arguments, *module, parameters, out);
    } catch (const CommandError& error) {
        // Usage errors, a held-back load failure and failures inside a command all end here, with
        // the exit code the error carries.
        err << "corvane: error: " << error.what() << "\n";
        return int(error.Code());
    } catch (const std::exception& error) {
        // Standard exceptions that nobody turned into a CommandError, such as running out of
        // memory, get the internal code.
        err << "corvane: error: unexpected failure: " << error.what() << "\n";
        return int(ExitCode::kInternal);
    }
}
