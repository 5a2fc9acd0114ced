// Runs a harness without libFuzzer: every file of a corpus directory, then a
// fixed number of mutations of them from a fixed seed, so the ordinary build
// gets a short, repeatable smoke run of the same code the fuzzer drives.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize);

namespace {

using TBytes = std::vector<uint8_t>;

const TBytes* GCurrent = nullptr;

// On a crash the input that caused it goes to standard error as hex, so it
// can be turned into a test case.
void DumpCurrentInput(int aSignal)
{
    static const char hex[] = "0123456789abcdef";
    const char head[] = "\ncrashing input (hex):\n";
    (void)!::write(2, head, sizeof head - 1);
    if (GCurrent)
        for (const uint8_t b : *GCurrent) {
            const char pair[2] = {hex[b >> 4], hex[b & 15]};
            (void)!::write(2, pair, 2);
        }
    (void)!::write(2, "\n", 1);
    std::signal(aSignal, SIG_DFL);
    std::raise(aSignal);
}

void Run(const TBytes& aInput)
{
    GCurrent = &aInput;
    LLVMFuzzerTestOneInput(aInput.data(), aInput.size());
    GCurrent = nullptr;
}

// Values that sit on the edges of counts, offsets and lengths.
constexpr uint32_t Interesting[] = {0,    1,    7,          8,          27,         28,        0x7F,
                                    0x80, 0xFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF8, 0xFFFFFFFF};

TBytes Mutate(TBytes aData, const std::vector<TBytes>& aCorpus, std::mt19937& aRandom)
{
    auto pick = [&aRandom](size_t aBound) { return aBound ? size_t(aRandom() % aBound) : size_t(0); };
    const int steps = 1 + int(aRandom() % 4);
    for (int s = 0; s < steps; ++s) {
        switch (aRandom() % 8) {
        case 0: // flip a bit
            if (!aData.empty())
                aData[pick(aData.size())] ^= uint8_t(1u << (aRandom() % 8));
            break;
        case 1: // a random byte
            if (!aData.empty())
                aData[pick(aData.size())] = uint8_t(aRandom());
            break;
        case 2: { // an interesting 32-bit word at an aligned place, either byte order
            if (aData.size() < 4)
                break;
            const size_t at = pick(aData.size() / 4) * 4;
            uint32_t v = Interesting[pick(std::size(Interesting))];
            if (aRandom() % 3 == 0)
                v = uint32_t(aData.size() + pick(9)) - 4;
            const bool big = aRandom() % 2;
            for (int i = 0; i < 4; ++i)
                aData[at + size_t(i)] = uint8_t(v >> (big ? 24 - 8 * i : 8 * i));
            break;
        }
        case 3: // cut
            aData.resize(pick(aData.size() + 1));
            break;
        case 4: { // insert bytes
            const size_t at = pick(aData.size() + 1);
            const size_t n = 1 + pick(16);
            TBytes more(n);
            for (auto& b : more)
                b = aRandom() % 2 ? uint8_t(aRandom()) : uint8_t("\0\n\r=[]\xFF"[pick(7)]);
            aData.insert(aData.begin() + std::ptrdiff_t(at), more.begin(), more.end());
            break;
        }
        case 5: // erase bytes
            if (!aData.empty()) {
                const size_t at = pick(aData.size());
                const size_t n = std::min(aData.size() - at, 1 + pick(16));
                aData.erase(aData.begin() + std::ptrdiff_t(at), aData.begin() + std::ptrdiff_t(at + n));
            }
            break;
        case 6: { // splice with another input
            const TBytes& other = aCorpus[pick(aCorpus.size())];
            const size_t keep = pick(aData.size() + 1);
            aData.resize(keep);
            aData.insert(aData.end(), other.begin() + std::ptrdiff_t(pick(other.size() + 1)), other.end());
            break;
        }
        default: // duplicate a block
            if (!aData.empty()) {
                const size_t at = pick(aData.size());
                const size_t n = std::min(aData.size() - at, 1 + pick(64));
                TBytes block(aData.begin() + std::ptrdiff_t(at), aData.begin() + std::ptrdiff_t(at + n));
                aData.insert(aData.begin() + std::ptrdiff_t(pick(aData.size() + 1)), block.begin(), block.end());
            }
            break;
        }
    }
    return aData;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CORPUS-DIRECTORY MUTATIONS\n", argv[0]);
        return 2;
    }
    for (const int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(s, DumpCurrentInput);
    std::vector<TBytes> corpus;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end()); // the same order on every machine
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    corpus.emplace_back(); // the empty input
    for (const TBytes& input : corpus)
        Run(input);

    const long mutations = std::strtol(argv[2], nullptr, 10);
    std::mt19937 random(20260101u);
    for (long i = 0; i < mutations; ++i)
        Run(Mutate(corpus[size_t(random() % corpus.size())], corpus, random));
    std::printf("%zu corpus inputs and %ld mutations ran\n", corpus.size(), mutations);
    return 0;
}
