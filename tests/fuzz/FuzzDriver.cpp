// Runs a fuzz target without a fuzzing engine, so every build checks it:
// the program holds every target (FuzzTarget.h) and runs the one named
// first on its command line: first each saved input of its corpus folder (the inputs that once broke a
// parser stay there as regression cases, with those scripts/fuzz found to
// reach new code), then a bounded, seeded series of mutations of them: a
// fixed budget shared by the inputs, so a grown corpus costs no more time.
// The same target links with libFuzzer for real fuzzing.

#include "tests/fuzz/FuzzTarget.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::map<std::string, fuzz::Target>& targets()
{
    static std::map<std::string, fuzz::Target> byName;
    return byName;
}

using Bytes = std::vector<std::uint8_t>;

const Bytes* g_current = nullptr;

// Prints the input that crashed, as hex, so it can be saved to the corpus.
void reportCrash(int signal)
{
    static const char digits[] = "0123456789abcdef";
    const char head[] = "crashing input (hex): ";
    ssize_t ignored = write(2, head, sizeof head - 1);
    if (g_current) {
        for (std::uint8_t byte : *g_current) {
            char pair[2] = { digits[byte >> 4], digits[byte & 15] };
            ignored = write(2, pair, 2);
        }
    }
    ignored = write(2, "\n", 1);
    (void)ignored;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void run(fuzz::Target target, const Bytes& input)
{
    g_current = &input;
    // An exact-size heap copy lets AddressSanitizer see any read past the end.
    auto copy = std::make_unique<std::uint8_t[]>(input.size() ? input.size() : 1);
    std::copy(input.begin(), input.end(), copy.get());
    target(copy.get(), input.size());
}

Bytes mutate(Bytes input, std::mt19937& rng)
{
    static const std::uint8_t interesting[] = { 0, '<', '>', '/', '"', '\'', '=', '!', '?', '[', ']', '-', '&', ';', 0x1f, 0x8b, 0xff, 0x80 };
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < edits; ++i) {
        std::size_t at = input.empty() ? 0 : rng() % input.size();
        switch (rng() % 5) {
        case 0:
            if (!input.empty())
                input[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            input.insert(input.begin() + static_cast<long>(at), interesting[rng() % std::size(interesting)]);
            break;
        case 2:
            if (!input.empty())
                input.erase(input.begin() + static_cast<long>(at));
            break;
        case 3:
            input.resize(at);  // truncation: the most common real-world damage
            break;
        default:
            if (!input.empty())
                input[at] = interesting[rng() % std::size(interesting)];
            break;
        }
    }
    return input;
}

// A long replay split into runs side by side (CTest entries): one takes
// the inputs whose place among the corpus's files, by name, is its index
// modulo the number of parts.
struct Part {
    long index = 0;
    long parts = 1;
};

std::optional<Part> partOf(const char* program, const char* index, const char* parts)
{
    Part part { std::atol(index), std::atol(parts) };
    if (part.parts < 1 || part.index < 0 || part.index >= part.parts) {
        std::fprintf(stderr, "%s: part %s of %s is not one of its parts\n", program, index, parts);
        return std::nullopt;
    }
    return part;
}

std::vector<std::filesystem::path> inputsOfPart(const char* folder, Part part)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    if (part.parts > 1)
        std::sort(files.begin(), files.end());
    std::vector<std::filesystem::path> taken;
    for (std::size_t i = std::size_t(part.index); i < files.size(); i += std::size_t(part.parts))
        taken.push_back(files[i]);
    return taken;
}

}  // namespace

bool fuzz::registerTarget(const char* name, Target target)
{
    targets()[name] = target;
    return true;
}

int main(int argc, char** argv)
{
    // The corpus files that a part replays, a line each: the parts' test
    // checks that together they replay every input once.
    if (argc == 5 && std::string(argv[1]) == "--inputs") {
        auto part = partOf(argv[0], argv[3], argv[4]);
        if (!part)
            return 2;
        for (const auto& file : inputsOfPart(argv[2], *part))
            std::printf("%s\n", file.c_str());
        return 0;
    }
    if (argc < 3 || argc == 5) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS-FOLDER [MUTATIONS [PART PARTS]]\n", argv[0]);
        std::fprintf(stderr, "       %s --inputs CORPUS-FOLDER PART PARTS\n", argv[0]);
        return 2;
    }
    auto found = targets().find(argv[1]);
    if (found == targets().end()) {
        std::fprintf(stderr, "%s: no fuzz target named %s\n", argv[0], argv[1]);
        return 2;
    }
    const fuzz::Target target = found->second;
    long budget = argc > 3 ? std::atol(argv[3]) : 100000;
    // One part of a replay takes its share of the budget.
    Part part;
    if (argc > 5) {
        auto given = partOf(argv[0], argv[4], argv[5]);
        if (!given)
            return 2;
        part = *given;
        budget /= part.parts;
    }

    std::vector<Bytes> corpus;
    for (const auto& file : inputsOfPart(argv[2], part)) {
        std::ifstream in(file, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (part.index == 0)
        corpus.emplace_back();
    if (corpus.empty()) {
        std::printf("no input in part %ld of %ld\n", part.index, part.parts);
        return 0;
    }
    // The budget is the whole run's: a corpus larger than it is replayed
    // with no mutations rather than stretching the run past its budget.
    const long mutations = budget / static_cast<long>(corpus.size());

    for (int signal : { SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL })
        std::signal(signal, reportCrash);

    std::mt19937 rng(20261212);
    for (const Bytes& input : corpus) {
        run(target, input);
        for (long i = 0; i < mutations; ++i)
            run(target, mutate(input, rng));
    }
    std::printf("%zu inputs, %ld mutations each: no crash\n", corpus.size(), mutations);
    return 0;
}
