// Replays a fuzz target's saved inputs as an ordinary program, so the
// corpora run as regular tests in every build (also under the sanitizers)
// without the fuzzing engine: replay_<target> FILE_OR_DIRECTORY...
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

int replay(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    int failed = 0, count = 0;
    for (int k = 1; k < argc; ++k) {
        std::filesystem::path p(argv[k]);
        if (std::filesystem::is_directory(p)) {
            for (const auto &e : std::filesystem::directory_iterator(p)) {
                if (e.is_regular_file()) {
                    failed |= replay(e.path());
                    ++count;
                }
            }
        } else {
            failed |= replay(p);
            ++count;
        }
    }
    std::printf("replayed %d inputs\n", count);
    return failed || count == 0;
}
