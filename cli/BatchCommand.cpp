/*
 * Renders many input files into one folder on several threads, then prints a table and returns an
 * exit status. Inputs that cannot be rendered are marked as failed before the threads start, so
 * one bad input does not stop the others. Workers draw item numbers from a shared counter and
 * write only to the item they drew, while the calling thread polls two more counters to drive the
 * progress bar. Messages and results are printed after the workers are joined, so they follow the
 * order of the inputs and not that of completion.
 */
#include "Commands.h"

#include "ExitCodes.h"
#include "FileIdentity.h"
#include "LevelMeter.h"
#include "ProgressBar.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

struct BatchItem {
    std::string input;
    std::string output;
    RenderResult result;
    std::string messages; // notes and warnings of its render
    // When set, result was not filled and must not be read. Set before the workers start, it also
    // makes them skip the render.
    std::optional<ToolkitError> failure;
};

// The frames of every input that is a regular file and whose length its header states, for
// the batch's progress. Anything else (a FIFO, a device) would be consumed by reading its
// header here, so it counts no frames.
std::int64_t StatedFrames(const std::vector<BatchItem>& items) {
    std::int64_t total = 0;
    for (const BatchItem& item : items) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(item.input, error)) continue;
        try {
            // A negative count is added as 0, so it cannot cancel the frames of other files.
            total += std::max<std::int64_t>(AudioReader(item.input).Frames(), 0);
        } catch (const ToolkitError&) {
            // Reported when its render fails.
        }
    }
    return total;
}

void PrintTable(std::ostream& out, const std::vector<BatchItem>& items) {
    std::size_t width = 4;
    for (const BatchItem& item : items)
        width = std::max(width, item.input.size());
    out << std::left << std::setw(int(width)) << "file"
        << "  " << std::right << std::setw(9) << "seconds"
        << "  " << std::setw(10) << "peak dBFS"
        << "  " << std::setw(8) << "over"
        << "  result\n";
    for (const BatchItem& item : items) {
        out << std::left << std::setw(int(width)) << item.input << "  " << std::right;
        if (item.failure) {
            out << std::setw(9) << "-"
                << "  " << std::setw(10) << "-"
                << "  " << std::setw(8) << "-"
                << "  failed: " << item.failure->what() << "\n";
            continue;
        }
        const RenderResult& r = item.result;
        // Needs at least one peak: for an empty range max_element returns the end, which must not
        // be dereferenced.
        const float peak = *std::max_element(r.peaks.begin(), r.peaks.end());
        // A stream of its own keeps the fixed notation and precision from sticking to out. 66150
        // frames at 44100 Hz give "1.50".
        std::ostringstream seconds;
        seconds << std::fixed << std::setprecision(2) << double(r.frames) / r.sampleRate;
        out << std::setw(9) << seconds.str() << "  " << std::setw(10) << DecibelsText(peak) << "  "
            << std::setw(8) << r.samplesBeyondFullScale << "  " << item.output << "\n";
    }
}

} // namespace

int RunBatch(const EffectModule& module, const std::vector<std::string>& inputs,
             const std::string& folder, unsigned jobs, const RenderOptions& options,
             std::ostream& out) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The folder's existence decides, not the error code, which only adds its text to the message.
    if (!std::filesystem::is_directory(folder))
        throw ToolkitError(ErrorKind::kOutput, "--out-dir: cannot make the folder '" + folder +
                                                   "'" + (error ? ": " + error.message() : ""));
    std::vector<BatchItem> items(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        items[i].input = inputs[i];
        items[i].output =
            (std::filesystem::path(folder) / std::filesystem::path(inputs[i]).filename()).string();
        // Folders of the inputs are dropped, so a/x.wav and b/x.wav would both become x.wav. The
        // first keeps the name and renders; the later one fails.
        for (std::size_t j = 0; j < i; ++j)
            if (items[j].output == items[i].output)
                items[i].failure = ToolkitError(
                    ErrorKind::kBadOption, "'" + items[j].input + "' already renders into '" +
                                               items[i].output + "'; inputs need distinct names");
        if (inputs[i] == "-")
            items[i].failure =
                ToolkitError(ErrorKind::kBadOption, "standard input cannot be part of a batch");
    }
    // Each render compares its output with its own input and preset; an output must not be any
    // other input of the batch either, which an earlier render would replace before it is read.
    std::vector<NamedFile> read{{"--preset", options.settings.presetPath},
                                {"--midi", options.midi.path}};
    for (const std::string& input : inputs)
        read.push_back({"the input", input});
    for (BatchItem& item : items) {
        if (item.failure) continue;
        try {
            RefuseSameFile({{"the output", item.output}}, read);
        } catch (const ToolkitError& failure) {
            item.failure = failure;
        }
    }

    std::atomic<std::int64_t> framesDone{0};
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    const auto work = [&] {
        // fetch_add returns the value before the addition, so no two workers get the same index
        // and the items need no lock.
        for (std::size_t i = next.fetch_add(1); i < items.size(); i = next.fetch_add(1)) {
            BatchItem& item = items[i];
            if (!item.failure) {
                RenderOptions one = options;
                one.input = item.input;
                one.output = item.output;
                // Collected per item, so that the messages of renders running side by side do not
                // mix.
                std::ostringstream messages;
                try {
                    item.result = RenderFile(module, one, messages, &framesDone);
                } catch (const ToolkitError& failure) {
                    item.failure = failure;
                } catch (const std::bad_alloc&) {
                    item.failure = ToolkitError(ErrorKind::kInternal, "out of memory");
                } catch (const std::exception& failure) {
                    item.failure = ToolkitError(
                        ErrorKind::kInternal, std::string("unexpected failure: ") + failure.what());
                }
                item.messages = messages.str();
            }
            // Counts failed and skipped items too; the calling thread waits until this reaches the
            // number of items.
            finished.fetch_add(1);
        }
    };
    {
        ProgressBar progress(options.quiet);
        progress.Begin(StatedFrames(items), 0.0);
        std::vector<std::thread> workers;
        // jobs must be at least 1: with items but no worker, the wait below would not end. Three
        // files with 8 jobs start 3 threads.
        const unsigned count = std::min<unsigned>(jobs, unsigned(items.size()));
        for (unsigned w = 0; w < count; ++w)
            workers.emplace_back(work);
        while (finished.load() < items.size()) {
            progress.SetLabel("rendering " + std::to_string(finished.load()) + " of " +
                              std::to_string(items.size()) + " files");
            progress.Update(framesDone.load(std::memory_order_relaxed));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (std::thread& worker : workers)
            worker.join();
    }

    int status = int(ExitCode::kSuccess);
    std::size_t failures = 0;
    for (const BatchItem& item : items) {
        // Notes are left out of a quiet render's messages; its warnings stay.
        std::cerr << item.messages;
        if (item.failure) {
            std::cerr << "corvane: error: " << item.input << ": " << item.failure->what() << "\n";
            // The first failure in input order sets the exit status, whichever render failed first
            // in time.
            if (failures++ == 0) status = int(ExitCodeFor(item.failure->Kind()));
        }
    }
    if (!options.quiet) {
        PrintTable(out, items);
        out << items.size() - failures << " of " << items.size() << " files rendered into "
            << folder << "\n";
    }
    return status;
}
