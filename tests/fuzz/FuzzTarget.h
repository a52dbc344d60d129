#pragma once
// A fuzz target: a function that takes any bytes and aborts when what it
// reads breaks a rule. Written as
//
//     BRENMOOR_FUZZ_TARGET(Name)
//     {
//         ... data, size ...
//         return 0;
//     }
//
// Linked with libFuzzer (BRENMOOR_LIBFUZZER), each target is a program of
// its own and this is its LLVMFuzzerTestOneInput. Otherwise every target
// joins one replay program (FuzzDriver.cpp), which finds it by name: the
// targets then compile in batches and link once instead of once each.
#include <cstddef>
#include <cstdint>

#ifdef BRENMOOR_LIBFUZZER
#define BRENMOOR_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#else
namespace fuzz {
using Target = int (*)(const std::uint8_t* data, std::size_t size);
// Adds a target under its name; answers true, for a static initialiser.
bool registerTarget(const char* name, Target target);
}  // namespace fuzz

#define BRENMOOR_FUZZ_TARGET(name)                                                                                     \
    static int fuzzTarget_##name(const std::uint8_t* data, std::size_t size);                                          \
    [[maybe_unused]] static const bool fuzzTargetRegistered_##name = fuzz::registerTarget(#name, fuzzTarget_##name);   \
    static int fuzzTarget_##name(const std::uint8_t* data, std::size_t size)
#endif
