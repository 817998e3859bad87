/*
 * Finds a folder of presets from where the running program lies, lists it, and turns a name into a
 * path. Nothing is cached: ShippedPresets looks for the folder and reads it anew at each call, and
 * both ResolvePreset and the help text work from its list. Having no folder is not an error here
 * but an empty list; ResolvePreset raises one only when a value matches nothing.
 */
#include "ShippedPresets.h"

#include "ToolkitError.h"

#include <algorithm>
#include <filesystem>

namespace {

// Where the presets lie relative to the installed program's folder, where the program is built,
// and the source tree's presets (set by cli/CMakeLists.txt).
#ifndef CORVANE_PRESETS_FROM_INSTALLED_PROGRAM
#error "CORVANE_PRESETS_FROM_INSTALLED_PROGRAM must give the installed presets' relative path"
#endif
#ifndef CORVANE_BUILT_PROGRAM_FOLDER
#error "CORVANE_BUILT_PROGRAM_FOLDER must give the folder the build writes corvane to"
#endif
#ifndef CORVANE_SOURCE_PRESETS
#error "CORVANE_SOURCE_PRESETS must give the source tree's preset folder"
#endif

constexpr const char* kSuffix = ".preset";

// The size test comes first, since the subtraction would wrap around for a text shorter than the
// ending.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::string ShippedPresetFolder() {
    std::error_code error;
    // On Linux this link names the running executable, so the result does not depend on the
    // working directory or on how the program was started.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "";
    const auto folder = program.parent_path();
    // Folds ".." away in the text alone: /usr/bin joined with ../share/x becomes /usr/share/x.
    const auto installed = (folder / CORVANE_PRESETS_FROM_INSTALLED_PROGRAM).lexically_normal();
    if (std::filesystem::is_directory(installed, error)) return installed.string();
    // Only the program the build made reads the source tree: an installed copy never does.
    const std::filesystem::path built(CORVANE_BUILT_PROGRAM_FOLDER);
    // Compares the folders themselves, not their spelling, so a path through a symbolic link still
    // matches. If the build folder no longer exists, this is false and sets error instead of
    // throwing.
    if (std::filesystem::equivalent(folder, built, error) &&
        std::filesystem::is_directory(CORVANE_SOURCE_PRESETS, error))
        return CORVANE_SOURCE_PRESETS;
    return "";
}

std::vector<ShippedPreset> ShippedPresets() {
    std::vector<ShippedPreset> presets;
    const std::string folder = ShippedPresetFolder();
    if (folder.empty()) return presets;
    std::error_code error;
    // If the folder cannot be opened, the iterator starts at its end and the list stays empty.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string file = entry.path().filename().string();
        if (EndsWith(file, kSuffix) && entry.is_regular_file(error))
            presets.push_back(
                {file.substr(0, file.size() - std::char_traits<char>::length(kSuffix)),
                 entry.path().string()});
    }
    // A directory is read in no particular order; sorting keeps the messages and the help the same
    // from run to run.
    std::sort(presets.begin(), presets.end(),
              [](const ShippedPreset& a, const ShippedPreset& b) { return a.name < b.name; });
    return presets;
}

std::string ResolvePreset(const std::string& value) {
    std::error_code error;
    // A value with a slash or the suffix is returned without a look at the disk, so the caller may
    // get the path of a file that does not exist. A bare name that exists in the working directory
    // wins over a shipped preset of the same name.
    if (value.find('/') != std::string::npos || EndsWith(value, kSuffix) ||
        std::filesystem::exists(value, error))
        return value;
    const std::vector<ShippedPreset> presets = ShippedPresets();
    for (const ShippedPreset& preset : presets)
        if (preset.name == value) return preset.path;
    std::string message =
        "--preset: there is no file '" + value + "' and no shipped preset of that name";
    if (presets.empty()) {
        message += " (no shipped presets were found); give a preset file's path";
    } else {
        message += "; the shipped presets are";
        // The last entry is recognised by its address, to leave out the comma after it, so the
        // loop has to go by reference.
        for (const ShippedPreset& preset : presets)
            message += " " + preset.name + (&preset == &presets.back() ? "" : ",");
        message += " (in " + ShippedPresetFolder() + ")";
    }
    throw ToolkitError(ErrorKind::kPreset, message);
}

std::string ShippedPresetsHelp() {
    const std::vector<ShippedPreset> presets = ShippedPresets();
    if (presets.empty())
        return "No shipped presets were found beside this corvane; --preset takes a file's path.\n";
    std::string help = "Shipped presets, for --preset NAME:";
    for (const ShippedPreset& preset : presets)
        help += " " + preset.name + (&preset == &presets.back() ? "" : ",");
    return help + "\n  (in " + ShippedPresetFolder() + ")\n";
}
