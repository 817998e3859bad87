/*
 * Exposes the effect to Python as the Effect class, the render function and the Parameter and
 * TunedSlot descriptions. Python arguments are read while the GIL is held, the rendering runs with
 * it released, and results become Python objects once it is back. PythonEffect keeps one
 * EffectStream and takes turns on it through Locked, whereas Render builds a stream of its own for
 * a single call. BindEffect registers the types first and then generates attributes from the
 * parameter list. Python objects end up referring into the EffectLibrary, which therefore has to
 * outlive them.
 */
#include "EffectBinding.h"

#include "Arrays.h"
#include "EffectStream.h"
#include "Errors.h"
#include "Limits.h"
#include "NoteNames.h"
#include "ParameterArguments.h"
#include "PendingFile.h"
#include "PresetFile.h"
#include "RetuneWords.h"
#include "TuningReport.h"
#include "UnitLimits.h"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// The sample rates accepted, as the command line's --rate and audio files.
void CheckSampleRate(double sampleRate) {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(sampleRate >= kLowestSampleRate && sampleRate <= kHighestSampleRate))
        throw py::value_error("sample_rate: " + std::string(py::repr(py::float_(sampleRate))) +
                              " Hz is outside 1 to 10000000 Hz");
}

// Takes 64 bits so that a value such as -1 reaches this message; the cast alone would turn it into
// 4294967295.
UInt32 CheckChannels(std::int64_t channels) {
    if (channels < 0 || channels > std::int64_t(UINT32_MAX))
        throw py::value_error("channels: " + std::to_string(channels) +
                              " is not a number of channels");
    return UInt32(channels);
}

// Rounds to the nearest frame, halves away from zero: 1.5 s at 11025 Hz is 16537.5 frames and
// gives 16538. The caller checks sampleRate beforehand, and CheckTail comes before the product is
// formed, so a refused tail is never rounded.
std::int64_t TailFrames(double tail, double sampleRate) {
    CheckTail(tail);
    return std::int64_t(std::llround(tail * sampleRate));
}

// One slot of the bank as tuning() reports it.
struct TunedSlot {
    // The index in the effect's own list, kept as it is even when slots before it are left out.
    std::size_t slot;
    double frequency; // Hz
    std::string note; // the nearest equal-tempered note, A4 = 440 Hz
    double cents;     // how far above (+) or below (-) that note
};

// One stream behind a mutex, shared by the Python threads that hold the object. Methods convert
// Python values before they enter Locked or after it returns, because inside it the GIL is not
// held. mStream is set in the constructor and not replaced afterwards, so the methods use it
// without a null check.
class PythonEffect {
    // Runs work on the stream with the GIL released and the stream to itself, so threads that
    // share an Effect take turns and other Python threads run meanwhile.
    template <typename Work> auto Locked(Work&& work) {
        // The order matters. The GIL goes before the mutex is taken and, as destruction runs in
        // reverse, comes back after the mutex is let go. The other way round, one thread could own
        // the mutex while waiting for the GIL and another own the GIL while waiting for the mutex.
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(mMutex);
        // work must not touch Python objects. Its result is returned by value and is complete
        // before the mutex is released.
        return work(*mStream);
    }

public:
    // The rate, channel count, retune word and parameters are read before the stream is made, so a
    // bad one raises without a unit being built. block is passed on to EffectStream unchecked by
    // this constructor.
    PythonEffect(const EffectLibrary& library, double sampleRate, std::int64_t channels,
                 std::int64_t block, const std::string& retune, const py::kwargs& parameters)
        : mLibrary(library) {
        CheckSampleRate(sampleRate);
        const UInt32 channelCount = CheckChannels(channels);
        const CorvaneRetuneMode mode = ParseRetuneMode(retune, "retune");
        const auto settings = ReadParameterArguments(library.parameters, parameters, "Effect()");
        // From here on only plain ids and values are used, no Python objects. The GIL comes back
        // when the constructor is left, by an exception as well. The mutex is not needed yet,
        // since no other thread can have the object.
        py::gil_scoped_release release;
        mStream = std::make_unique<EffectStream>(library.module, sampleRate, channelCount, block);
        for (const auto& [id, value] : settings)
            mStream->Unit().SetParameter(id, value);
        mStream->Unit().SetRetuneMode(mode);
    }

    // This getter and the two after it read the stream without Locked, so they do not wait for a
    // render under way in another thread.
    double SampleRate() const noexcept { return mStream->SampleRate(); }
    UInt32 Channels() const noexcept { return mStream->Channels(); }
    UInt32 Block() const noexcept { return mStream->BlockFrames(); }
    // Rendering moves the position, so this one waits for its turn on the stream.
    std::int64_t Position() {
        return Locked([](EffectStream& stream) { return stream.Position(); });
    }

    // index is the parameter's place in the library, fixed when BindEffect made the attribute. The
    // number becomes a Python object only after Locked has returned and the GIL is held again.
    py::object Get(std::size_t index) {
        const NamedParameter& parameter = mLibrary.parameters[index];
        const AudioUnitParameterValue value = Locked([&](EffectStream& stream) {
            return stream.Unit().GetParameter(parameter.option.summary.id);
        });
        return ParameterValueObject(parameter, value);
    }

    void SetOne(std::size_t index, py::handle value) {
        const NamedParameter& parameter = mLibrary.parameters[index];
        // Reading the Python value can throw and needs the GIL, so it comes before the stream is
        // locked; a value refused here leaves the parameter as it was.
        const AudioUnitParameterValue read = ReadParameterValue(parameter, value);
        Locked([&](EffectStream& stream) {
            stream.Unit().SetParameter(parameter.option.summary.id, read);
        });
    }

    // The whole set is read before the first value is applied, so one bad name or value stops the
    // call with nothing changed. The values are then applied in a single turn, so a render by
    // another thread cannot fall between two of them.
    void Set(const py::kwargs& changes) {
        const auto settings = ReadParameterArguments(mLibrary.parameters, changes, "set()");
        Locked([&](EffectStream& stream) {
            for (const auto& [id, value] : settings)
                stream.Unit().SetParameter(id, value);
        });
    }

    std::string Retune() {
        return Locked(
            [](EffectStream& stream) { return RetuneModeWord(stream.Unit().RetuneMode()); });
    }
    void SetRetune(const std::string& word) {
        // Parsed first, so an unknown word throws before the stream is touched.
        const CorvaneRetuneMode mode = ParseRetuneMode(word, "retune");
        Locked([&](EffectStream& stream) { stream.Unit().SetRetuneMode(mode); });
    }

    // Values and parameters are paired by position: CurrentValues has to follow the library's
    // order and must not return more values than the library has parameters. The values are taken
    // in one turn, so they belong to the same moment, and the dict is built afterwards because
    // that needs the GIL.
    py::dict Values() {
        const auto values =
            Locked([](EffectStream& stream) { return stream.Unit().CurrentValues(); });
        py::dict result;
        for (std::size_t i = 0; i < values.size(); ++i)
            result[py::str(mLibrary.parameters[i].symbol)] =
                ParameterValueObject(mLibrary.parameters[i], values[i]);
        return result;
    }

    // Queues the changes without applying them. Each keyword becomes an event of its own at the
    // same frame, so schedule(100, gain=-6, scale='dorian scale') queues two events for frame 100.
    // Whether the frame lies inside the next block cannot be known yet, so only a negative one is
    // refused here.
    void Schedule(std::int64_t frame, const py::kwargs& changes) {
        if (frame < 0)
            throw py::value_error("schedule: frame " + std::to_string(frame) +
                                  " lies before the next call; count frames from 0, the first "
                                  "frame of the next process() call");
        const auto settings = ReadParameterArguments(mLibrary.parameters, changes, "schedule()");
        Locked([&](EffectStream& stream) {
            for (const auto& [id, value] : settings)
                stream.Schedule({frame, std::nullopt, id, value});
        });
    }

    py::array_t<float> Process(py::handle block) {
        const PlanarBlock input(block, Channels(), "process");
        // Asking for the block's own length adds no padding, so this is a plain copy in C order
        // and the caller's array is not written to. The effect then renders over the copy.
        py::array_t<float> result = input.PaddedCopy(input.Frames());
        const std::vector<float*> channels = ChannelPointers(result, Channels());
        // The GIL can be released here because the stream works on raw pointers into result, which
        // no Python code can reach before it is returned.
        Locked([&](EffectStream& stream) { stream.Process(channels.data(), input.Frames()); });
        return result;
    }

    void Reset() {
        Locked([](EffectStream& stream) { stream.Restart(); });
    }

    void LoadPreset(const std::filesystem::path& file) {
        const std::string path = file.string();
        std::error_code ignored;
        // Done outside Locked because raising a Python error needs the GIL. With the error code
        // argument, exists returns false on a failure instead of throwing.
        if (!std::filesystem::exists(path, ignored)) {
            // Set by hand, since exists need not leave a useful errno. Python chooses the
            // exception class from it, and ENOENT turns OSError into FileNotFoundError.
            errno = ENOENT;
            PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
            throw py::error_already_set();
        }
        Locked([&](EffectStream& stream) {
            // Reading and restoring share one turn on the stream. If the file cannot be read, the
            // exception leaves before the unit is changed; otherwise state keeps the dictionary
            // alive until RestoreState has returned.
            const CFOwned<CFDictionaryRef> state = ReadPresetFile(path);
            stream.Unit().RestoreState(state.get(), path);
        });
    }

    void SavePreset(const std::filesystem::path& file, const std::optional<std::string>& name) {
        const std::string path = file.string();
        // Refused before the stream is locked, so a bad name neither renames the preset nor starts
        // a file.
        if (name) RefuseControlCharacters(*name, "save_preset: name");
        Locked([&](EffectStream& stream) {
            // Has to come before SaveState for the new name to be in the saved text. The unit
            // keeps the name afterwards, so preset_name reports it from then on.
            if (name) stream.Unit().SetPresetName(*name);
            // The text is finished before the PendingFile is made, so a failure to build it never
            // gets as far as the file. The temporary that SaveState returns lives until the end of
            // this statement, long enough for PresetText to read it.
            const std::string text = PresetText(stream.Unit().SaveState().get());
            PendingFile pending(path);
            pending.Write(text.data(), text.size());
            // Comes last, so an exception from Write leaves without committing.
            pending.Commit();
        });
    }

    std::string PresetName() {
        return Locked([](EffectStream& stream) { return stream.Unit().PresetName(); });
    }
    void SetPresetName(const std::string& name) {
        RefuseControlCharacters(name, "preset_name");
        Locked([&](EffectStream& stream) { stream.Unit().SetPresetName(name); });
    }

    // Only the frequencies are fetched under the lock; finding the notes needs nothing from the
    // stream, so another thread can already render meanwhile.
    std::vector<TunedSlot> Tuning() {
        const std::vector<double> frequencies =
            Locked([](EffectStream& stream) { return stream.Unit().SlotFrequencies(); });
        std::vector<TunedSlot> slots;
        for (std::size_t slot = 0; slot < frequencies.size(); ++slot) {
            // Drops zero and negative frequencies and, through the negated test, NaN as well. The
            // loop index is kept: frequencies 110, 0 and 330 give entries for slots 0 and 2.
            if (!(frequencies[slot] > 0.0)) continue;
            const NearestNote note = NearestNoteTo(frequencies[slot]);
            slots.push_back({slot, frequencies[slot], note.name, note.cents});
        }
        return slots;
    }

    // The settings are read through Locked, so printing an Effect waits for a render under way in
    // another thread.
    std::string Repr() {
        const std::string settings =
            Locked([](EffectStream& stream) { return SettingsLine(stream.Unit()); });
        return "<corvane.Effect " + std::to_string(Channels()) +
               (Channels() == 1 ? " channel" : " channels") + " at " +
               FormatNumber(float(SampleRate())) + " Hz, block " + std::to_string(Block()) + ": " +
               settings + ">";
    }

private:
    // Borrowed, not copied: attribute access looks parameters up here, so the library has to
    // outlive the effect.
    const EffectLibrary& mLibrary;
    // Taken only in Locked, after the GIL has been released.
    std::mutex mMutex;
    std::unique_ptr<EffectStream> mStream;
};

// The same steps as an Effect that processes one block, but with a stream local to the call, so no
// mutex is needed and calls on several threads render side by side. The large result is allocated
// only after the stream has been built and has taken its settings, so a refusal costs little
// memory.
py::array_t<float> Render(const EffectLibrary& library, py::handle audio, double sampleRate,
                          double tail, std::int64_t block, const std::string& retune,
                          const py::kwargs& parameters) {
    // Expecting 0 channels takes the count from the array and turns on the check for a block given
    // the wrong way round.
    const PlanarBlock input(audio, 0, "render");
    CheckSampleRate(sampleRate);
    const std::int64_t tailFrames = TailFrames(tail, sampleRate);
    const CorvaneRetuneMode mode = ParseRetuneMode(retune, "retune");
    const auto settings = ReadParameterArguments(library.parameters, parameters, "render()");
    const UInt32 channels = input.Channels();
    std::unique_ptr<EffectStream> stream;
    {
        // The braces bound the time without the GIL: PaddedCopy below calls NumPy and needs it
        // back. stream is declared outside them so that it survives.
        py::gil_scoped_release release;
        stream = std::make_unique<EffectStream>(library.module, sampleRate, channels, block);
        for (const auto& [id, value] : settings)
            stream->Unit().SetParameter(id, value);
        stream->Unit().SetRetuneMode(mode);
    }
    // The result is the only copy: the input and the silence after it, rendered in place on the
    // block grid from the first frame on, which are the render calls of corvane render.
    const std::int64_t frames = input.Frames() + tailFrames;
    // One second at 48000 Hz with a tail of 0.5 makes 48000 + 24000 = 72000 frames, the last 24000
    // of them zeros for the bank to ring out in.
    py::array_t<float> result = input.PaddedCopy(frames);
    const std::vector<float*> outputs = ChannelPointers(result, channels);
    {
        py::gil_scoped_release release;
        stream->Process(outputs.data(), frames);
    }
    return result;
}

std::string ParameterRepr(const NamedParameter& parameter) {
    const auto& summary = parameter.option.summary;
    return "<corvane.Parameter " + parameter.symbol + ": " + summary.name + ", " +
           RangeText(parameter.option) + ", default " +
           ValueText(parameter.option, summary.defaultValue) + ">";
}

// A string put together at load time rather than one literal, so that the signature in the help
// text takes its block size from the constant that the binding uses as its default.
const std::string kEffectDoc = R"(One instance of the effect, rendering a stream of audio.

Effect(sample_rate, channels, *, block=)" +
                               std::to_string(kDefaultBlockFrames) +
                               R"(, retune="clear", **parameters)

  sample_rate  in Hz, 1 to 10000000
  channels     the number of channels every block has
  block        the most frames per render call, 1 to the effect's maximum, as
               ``corvane render --block``; the stream is cut into render calls on this grid
               counted from its first frame
  retune       how the bank takes a change that reshapes it, as ``corvane render --retune``:
               "clear" (every change silences the filters, and a glide steps once per render
               call) or "ring" (the filters ring on, and a glide steps on a fixed grid of
               frames, so the block size no longer matters); see ``Effect.retune``
  parameters   initial values by symbol (see ``Effect.parameters``), e.g.
               ``fundamental_frequency=110, scale="major triad"``

Each parameter is an attribute named by its symbol (``effect.fundamental_frequency = 110``);
the command line's option names work too (``effect.fundamental``, ``effect.mix``). Menu
parameters take an entry's text in any letter case or its index. A value outside the range
raises ValueError naming the range; a refusal by the effect raises EffectError.

process() keeps the effect's state from call to call, so a stream rendered in pieces equals
the whole rendered at once. In "clear", each render call during a glide retunes the bank, so
while a glide is under way a piece that ends inside a block changes the result; pieces of whole
blocks never do. In "ring", pieces of any length give the same result. Rendering releases the GIL; threads may share an Effect (they take turns) or each render
their own at the same time.)";

// Put together like kEffectDoc, with the same constant for the default of block.
const std::string kRenderDoc = R"(Render audio through a new Effect in one call.

render(audio, sample_rate, tail=0.0, block=)" +
                               std::to_string(kDefaultBlockFrames) +
                               R"(, *, retune="clear", **parameters)
    -> numpy.ndarray

audio is float32, shaped (channels, frames) or (frames,) for one channel, in any memory order.
tail seconds of silence (0 to LONGEST_TAIL, an hour) are rendered after it so the bank rings
out. retune is "clear" or "ring", as for Effect. The result has audio's shape with the tail
added, and is bit for bit what ``corvane render --block BLOCK --tail TAIL --retune RETUNE``
writes for the same samples and parameters. It is rendered in place, so the call needs little
more memory than the result itself.)";

} // namespace

// Runs with the GIL held. The lambdas below capture library by reference and the Parameter objects
// point into it, so it must stay where it is, with its parameter list unchanged, for as long as
// Python can use the module.
void BindEffect(py::module_& module, const EffectLibrary& library) {
    // Has to be registered before parameterTable is filled, as pybind11 cannot cast a type it does
    // not know yet.
    py::class_<NamedParameter>(module, "Parameter",
                               "One of the effect's parameters, as the effect describes it.")
        .def_property_readonly(
            "symbol", [](const NamedParameter& p) { return p.symbol; },
            "The name Python uses, e.g. 'fundamental_frequency' (the LV2 port symbol).")
        .def_property_readonly(
            "alias", [](const NamedParameter& p) { return p.alias; },
            "The command line's option name as an identifier, e.g. 'fundamental'; accepted "
            "wherever the symbol is. The symbol itself when the two agree.")
        .def_property_readonly(
            "name", [](const NamedParameter& p) { return p.option.summary.name; },
            "The display name, e.g. 'Fundamental frequency'.")
        .def_property_readonly(
            "option", [](const NamedParameter& p) { return "--" + p.option.spelling; },
            "The command line's option, e.g. '--fundamental'.")
        .def_property_readonly(
            "unit", [](const NamedParameter& p) { return UnitName(p.option.summary.unit); },
            "The unit in words: 'hertz', 'seconds', 'indexed', 'cents', 'percent', 'decibels'.")
        .def_property_readonly(
            "minimum", [](const NamedParameter& p) { return p.option.summary.minValue; },
            "The lowest value.")
        .def_property_readonly(
            "maximum", [](const NamedParameter& p) { return p.option.summary.maxValue; },
            "The highest value.")
        .def_property_readonly(
            "default", [](const NamedParameter& p) { return p.option.summary.defaultValue; },
            "The value a new Effect starts with.")
        .def_property_readonly(
            "integer",
            [](const NamedParameter& p) {
                // Follows from the unit alone, so an indexed parameter counts as an integer
                // whether or not it has menu entries.
                return p.option.summary.unit == kAudioUnitParameterUnit_Indexed;
            },
            "True when it takes whole numbers only.")
        .def_property_readonly(
            "menu",
            [](const NamedParameter& p) {
                // The vector is cast to a list and then to a tuple, so Python code cannot alter
                // the entries; an empty vector gives ().
                return py::tuple(py::cast(p.option.summary.valueStrings));
            },
            "The menu entries, index 0 first; empty for a parameter without a menu.")
        .def_property_readonly(
            "range", [](const NamedParameter& p) { return RangeText(p.option); },
            "The range in words, e.g. '10 to 20000 Hz'.")
        .def("__repr__", ParameterRepr);

    // Registered before Effect so that the generated signature of tuning() names this class
    // instead of the raw C++ type.
    py::class_<TunedSlot>(module, "TunedSlot", "One active filter slot of the bank.")
        .def_readonly("slot", &TunedSlot::slot, "The slot's index, 0 for the fundamental.")
        .def_readonly("frequency", &TunedSlot::frequency, "The centre frequency in Hz.")
        .def_readonly("note", &TunedSlot::note, "The nearest note, A4 = 440 Hz, e.g. 'G3'.")
        .def_readonly("cents", &TunedSlot::cents,
                      "How far the frequency lies above (+) or below (-) the note.")
        .def("__repr__", [](const TunedSlot& s) { return SlotLabel(s.slot, s.frequency); });

    // Built once, and the same dict is handed out on each access to Effect.parameters. The
    // reference policy makes its values point at the entries of library.parameters instead of
    // copying them, so that list must not be reallocated.
    py::dict parameterTable;
    for (const NamedParameter& parameter : library.parameters)
        parameterTable[py::str(parameter.symbol)] =
            py::cast(&parameter, py::return_value_policy::reference);

    // Kept in a variable because the loop further down adds the parameter attributes to the same
    // class.
    auto effect = py::class_<PythonEffect>(module, "Effect", kEffectDoc.c_str());
    effect
        .def(py::init([&library](double sampleRate, std::int64_t channels, std::int64_t block,
                                 const std::string& retune, const py::kwargs& values) {
                 // Keywords that match none of the named arguments arrive in values and are read
                 // as parameter settings by the constructor.
                 return std::make_unique<PythonEffect>(library, sampleRate, channels, block, retune,
                                                       values);
             }),
             "sample_rate"_a, "channels"_a, py::kw_only(), "block"_a = kDefaultBlockFrames,
             "retune"_a = "clear")
        .def_property_readonly("sample_rate", &PythonEffect::SampleRate, "The sample rate in Hz.")
        .def_property_readonly("channels", &PythonEffect::Channels,
                               "The number of channels every block has.")
        .def_property_readonly("block", &PythonEffect::Block,
                               "The most frames per render call; the grid of render calls.")
        .def_property_readonly("position", &PythonEffect::Position,
                               "Frames rendered since the stream began (or the last reset()).")
        .def_property_readonly_static(
            "parameters", [parameterTable](const py::object&) { return parameterTable; },
            "The parameters by symbol, in the effect's order: name, range, default, menu.")
        .def("set", &PythonEffect::Set,
             "Set parameters by symbol: ``effect.set(scale='dorian scale', gain=-6)``.\n\n"
             "The values reach the audio at the next render call.")
        .def_property("retune", &PythonEffect::Retune, &PythonEffect::SetRetune,
                      "How the bank takes a change of fundamental, bandwidth, scale, number of "
                      "filters or filter type: 'clear' (the default: every filter falls silent "
                      "and a glide steps once per render call) or 'ring' (the filters ring on "
                      "with the new tuning and a glide steps on a fixed grid of frames). Another "
                      "word raises ValueError. Not saved in presets; reset() keeps it.")
        .def("values", &PythonEffect::Values, "The current value of every parameter, by symbol.")
        .def("schedule", &PythonEffect::Schedule, "frame"_a,
             "Change parameters at a frame of the next process() call, counted from its first "
             "frame: ``effect.schedule(44100, fundamental_frequency=300)``.\n\n"
             "The change reaches the unit as a parameter event inside the render call that "
             "holds that frame, as ``corvane render --at FRAME:NAME=VALUE`` does. A frame "
             "beyond the next call's length raises ValueError then, and nothing is rendered.")
        .def("process", &PythonEffect::Process, "block"_a,
             "Render a block of float32 samples, shaped (channels, frames) or (frames,) for one "
             "channel, of any length; returns a new array of the same shape.\n\n"
             "Other memory or byte orders are converted; another dtype raises TypeError and a "
             "shape that does not fit raises ValueError.")
        .def("reset", &PythonEffect::Reset,
             "Start a new stream: the filters fall silent, a glide under way stops, the block "
             "grid starts again at frame 0 and scheduled changes are dropped; the parameter "
             "values and the retune mode stay.")
        .def("load_preset", &PythonEffect::LoadPreset, "path"_a,
             "Restore a preset file, as ``corvane render --preset``: its parameter values and "
             "preset name. Raises FileNotFoundError, or PresetError for a file that is not this "
             "effect's preset.")
        .def("save_preset", &PythonEffect::SavePreset, "path"_a, "name"_a = py::none(),
             "Write the current state as a preset file (an XML property list), as ``corvane "
             "render --save-preset``, under name when given, else under the current preset "
             "name. The file appears only when complete.")
        .def_property("preset_name", &PythonEffect::PresetName, &PythonEffect::SetPresetName,
                      "The present preset's name ('Untitled' until a preset or a name is set).")
        .def("tuning", &PythonEffect::Tuning,
             "The active filter slots for the current parameters: centre frequency and nearest "
             "note, as the effect publishes it (what ``corvane tuning`` prints). Slots at or above "
             "half the sample rate do not run and are left out.")
        .def("__repr__", &PythonEffect::Repr);

    // Gives the class one property per parameter, or two where the alias differs from the symbol.
    // The position in the list is what ties a property to its parameter, through Get and SetOne.
    for (std::size_t index = 0; index < library.parameters.size(); ++index) {
        const NamedParameter& parameter = library.parameters[index];
        const std::string doc =
            parameter.option.summary.name + ": " + RangeText(parameter.option) + "; default " +
            ValueText(parameter.option, parameter.option.summary.defaultValue) + ".";
        // The index is captured by value because the closures outlive this pass of the loop, and
        // with it the loop variable.
        const auto get = [index](PythonEffect& self) { return self.Get(index); };
        const auto set = [index](PythonEffect& self, py::handle value) {
            self.SetOne(index, value);
        };
        // pybind11 keeps its own copy of the docstring, so doc may be destroyed at the end of the
        // pass.
        effect.def_property(parameter.symbol.c_str(), get, set, doc.c_str());
        // Without this test an alias equal to the symbol would define the property again and
        // replace its description with one that refers to itself.
        if (parameter.alias != parameter.symbol)
            effect.def_property(parameter.alias.c_str(), get, set,
                                ("The same as " + parameter.symbol + ".").c_str());
    }

    // Here tail and block may be given by position, while Effect takes block by keyword only.
    // Other keywords are collected as initial parameter values, as in the Effect constructor.
    module.def(
        "render",
        [&library](py::handle audio, double sampleRate, double tail, std::int64_t block,
                   const std::string& retune, const py::kwargs& parameters) {
            return Render(library, audio, sampleRate, tail, block, retune, parameters);
        },
        "audio"_a, "sample_rate"_a, "tail"_a = 0.0, "block"_a = kDefaultBlockFrames, py::kw_only(),
        "retune"_a = "clear", kRenderDoc.c_str());
}
