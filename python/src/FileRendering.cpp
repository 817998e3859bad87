/*
 * Exposes whole-file rendering and its helpers to Python. A render_file call goes through
 * RenderOneFile, which turns the Python arguments into RenderOptions, runs RenderFile without the
 * interpreter lock, and then builds a dict from the result and the collected messages. The other
 * bindings supply constants, a check for clashing files and the installation of signal handling.
 */
#include "FileRendering.h"

#include "FileIdentity.h"
#include "FileRender.h"
#include "InterruptCleanup.h"
#include "Limits.h"
#include "ParameterArguments.h"
#include "RetuneWords.h"
#include "UnitLimits.h"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// A path as RenderFile takes it: "-" would be a standard stream there, but from Python it is a
// file of that name.
std::string FilePath(const std::filesystem::path& path) {
    // Only the exact text "-" is rewritten: "./-" names the same file in the current directory but
    // no longer equals the stream marker, while a path such as "a-b.wav" passes unchanged.
    const std::string text = path.string();
    return text == "-" ? "./-" : text;
}

py::dict RenderOneFile(const EffectLibrary& library, const std::filesystem::path& input,
                       const std::filesystem::path& output,
                       const std::optional<std::filesystem::path>& preset, double tail,
                       std::int64_t block, const std::string& retune,
                       const py::kwargs& parameters) {
    CheckTail(tail);
    RenderOptions options;
    options.input = FilePath(input);
    options.output = FilePath(output);
    if (preset) options.settings.presetPath = FilePath(*preset);
    // The keyword arguments are Python objects, so they are read into plain values here, while the
    // interpreter lock is still held.
    options.settings.values =
        ReadParameterArguments(library.parameters, parameters, "render_file()");
    options.settings.retuneMode = ParseRetuneMode(retune, "retune");
    options.blockFrames = block;
    options.tailSeconds = tail;
    // Messages gather in a C++ stream because no Python object may be touched while the lock is
    // released. The result is declared outside the inner scope so that it outlives it.
    std::ostringstream messages;
    RenderResult result;
    {
        // Lets other Python threads run during the render. The lock is taken back when the scope
        // ends, also when RenderFile throws, so the exception is translated with the lock held.
        py::gil_scoped_release release;
        result = RenderFile(*library.module, options, messages);
    }
    py::list notes;
    // Splits the text into one list entry per line without the newline: "a\nb\n" gives two
    // entries, and no messages give an empty list.
    std::istringstream lines(messages.str());
    for (std::string line; std::getline(lines, line);)
        notes.append(line);
    py::dict summary;
    summary["frames"] = result.frames;
    summary["sample_rate"] = result.sampleRate;
    summary["channels"] = result.channels;
    // max_element returns the end iterator for an empty range, which must not be dereferenced, so
    // a result without peaks reports 0. Otherwise the loudest channel counts: peaks of 0.25 and
    // 0.8 give 0.8.
    summary["peak"] =
        result.peaks.empty() ? 0.0f : *std::max_element(result.peaks.begin(), result.peaks.end());
    summary["samples_beyond_full_scale"] = result.samplesBeyondFullScale;
    summary["messages"] = notes;
    return summary;
}

std::vector<NamedFile> NamedFiles(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<NamedFile> named;
    for (const auto& [role, path] : files)
        named.push_back({role, path});
    return named;
}

const char* const kRenderFileDoc = R"(Render an audio file into another, as ``corvane render``.

render_file(input, output, *, preset=None, tail=0.0, block=512, retune="clear", **parameters)
    -> dict

The same samples and file as ``corvane render INPUT OUTPUT --preset PRESET --tail TAIL --block
BLOCK --retune RETUNE`` with the parameter options, and the same guarantees: the output is
written under a temporary name and renamed when complete, an output that is the input or the
preset is refused, an existing write-protected output is refused and left as it is, an output
that is a symbolic link is written through (the link stays), an existing output keeps its
permissions, and the output's type comes from its extension (RF64 for a WAV past 4 GiB).

Returns frames, sample_rate, channels, peak (the largest absolute sample written),
samples_beyond_full_scale and messages (the notes and warnings, a list of lines). Raises
ValueError for a bad option or an output that is another file of the render, OSError when the
input cannot be read or the output cannot be written, PresetError for a bad preset and
EffectError when the effect refuses.)";

} // namespace

void BindFileRendering(py::module_& module, const EffectLibrary& library) {
    module.attr("LONGEST_TAIL") = kLongestTail;
    module.attr("DEFAULT_BLOCK") = kDefaultBlockFrames;
    // The lambda holds library by reference, so the library must live as long as render_file can
    // be called. Arguments after output must be named, and keywords that match none of the listed
    // names are collected in parameters as effect parameters.
    module.def(
        "render_file",
        [&library](const std::filesystem::path& input, const std::filesystem::path& output,
                   const std::optional<std::filesystem::path>& preset, double tail,
                   std::int64_t block, const std::string& retune, const py::kwargs& parameters) {
            return RenderOneFile(library, input, output, preset, tail, block, retune, parameters);
        },
        "input"_a, "output"_a, py::kw_only(), "preset"_a = py::none(), "tail"_a = 0.0,
        "block"_a = kDefaultBlockFrames, "retune"_a = "clear", kRenderFileDoc);
    // pybind11 converts the Python lists of pairs into C++ copies, which NamedFiles reshapes with
    // the role first and the path second.
    module.def(
        "_refuse_same_file",
        [](const std::vector<std::pair<std::string, std::string>>& written,
           const std::vector<std::pair<std::string, std::string>>& read) {
            RefuseSameFile(NamedFiles(written), NamedFiles(read));
        },
        "written"_a, "read"_a,
        "Raise ValueError when a file written, given as (role, path), is the same file as another "
        "written or any read, by device and inode.");
    // Importing the module leaves signal handling alone; it changes only when Python calls this
    // function. SIGINT is signal 2, for example, so an interrupted worker ends with 130.
    module.def("_install_interrupt_cleanup", &InstallInterruptCleanup,
               "Make SIGINT, SIGTERM and SIGHUP remove the temporary files of renders under way "
               "and end the process with 128 + the signal's number; for worker processes, whose "
               "signals nobody else handles.");
}
