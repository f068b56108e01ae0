#pragma once

#include <cstdio>

// A broken property ends the run as a crash, so libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                     \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond); \
            __builtin_trap();                                                                \
        }                                                                                    \
    } while (0)
