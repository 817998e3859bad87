// Replays fuzz inputs through the fuzz target without libFuzzer: every file named on the command
// line, and every file inside a folder named there, in name order. Prints how many inputs ran.
// A finding aborts, as under the fuzzer; so do an unreadable file and an empty corpus (which
// proves nothing).

// These checks stay on in every build type, as the fuzz targets' do.
#undef NDEBUG
#include <cassert>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize);

namespace {

void Replay(const std::filesystem::path& inFile) {
    std::ifstream stream(inFile, std::ios::binary);
    if (!stream) std::fprintf(stderr, "%s\n", inFile.c_str());
    assert(bool(stream) && "a fuzz input cannot be read");
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream),
                                          std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
        } else {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    assert(!files.empty() && "no fuzz inputs to replay");
    for (const auto& file : files)
        Replay(file);
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
