// SPDX-License-Identifier: MIT
// Runs the fuzz target's checks over saved inputs without libFuzzer, so the
// corpus (and every regression case kept in it) runs with the tests.
// Arguments: files or directories of inputs.
#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fs = std::filesystem;

static void run_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

int main(int argc, char **argv) {
    size_t files = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        std::vector<fs::path> inputs;
        if (fs::is_directory(arg)) {
            for (const auto &entry : fs::directory_iterator(arg))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else if (fs::is_regular_file(arg)) {
            inputs.push_back(arg);
        } else {
            fprintf(stderr, "no such input: %s\n", argv[i]);
            return 1;
        }
        for (const auto &p : inputs) run_file(p);
        files += inputs.size();
    }
    // An empty corpus would pass without checking anything.
    if (files == 0) {
        fprintf(stderr, "no inputs\n");
        return 1;
    }
    printf("%zu inputs passed\n", files);
    return 0;
}
