// Replays saved inputs through a fuzz harness without libFuzzer, so that ordinary
// builds (and their sanitizers) check the seed corpus on every test run.
//
// Usage: <name>_replay [file-or-folder...]. Folders are read recursively. The
// empty input always runs first. A harness fault aborts the program, which is
// what the test reports; a path that cannot be read is an error (exit 2).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

bool ReadFile(const fs::path& path, std::vector<uint8_t>& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Adds `path`, or every regular file below it, to `files`. Returns false when it
// does not exist.
bool Collect(const fs::path& path, std::vector<fs::path>& files) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->is_regular_file(ec)) {
                files.push_back(it->path());
            }
        }
        return !ec;
    }
    if (fs::is_regular_file(path, ec)) {
        files.push_back(path);
        return true;
    }
    return false;
}

// Runs one input from a heap block of exactly its size, as libFuzzer does, so that
// AddressSanitizer reports a read one byte past the end.
void RunOne(const std::vector<uint8_t>& input) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[input.size()]);
    std::copy(input.begin(), input.end(), copy.get());
    LLVMFuzzerTestOneInput(copy.get(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (!Collect(argv[i], files)) {
            std::fprintf(stderr, "replay: cannot read %s\n", argv[i]);
            return 2;
        }
    }
    // Same order on every run and platform.
    std::sort(files.begin(), files.end());

    std::vector<uint8_t> data;
    RunOne(data);
    for (const fs::path& file : files) {
        if (!ReadFile(file, data)) {
            std::fprintf(stderr, "replay: cannot read %s\n", file.string().c_str());
            return 2;
        }
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.string().c_str(), data.size());
        std::fflush(stderr);
        RunOne(data);
    }
    std::printf("replay: %zu inputs ran without a fault\n", files.size() + 1);
    return 0;
}
