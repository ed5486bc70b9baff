#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>

// A broken invariant ends the run the way a sanitizer report does, so that libFuzzer keeps the
// input as a crash and the replay test fails.
#define FUZZ_CHECK(condition, what)                                                              \
    do                                                                                           \
    {                                                                                            \
        if (!(condition))                                                                        \
        {                                                                                        \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, (what)); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (false)

// No exception may leave the code under test: the callers rely on answers, not throws.
#define FUZZ_NO_THROW(...)                                                                          \
    do                                                                                              \
    {                                                                                               \
        try                                                                                         \
        {                                                                                           \
            __VA_ARGS__;                                                                            \
        }                                                                                           \
        catch (const std::exception& e)                                                             \
        {                                                                                           \
            std::fprintf(stderr, "exception escaped at %s:%d: %s\n", __FILE__, __LINE__, e.what()); \
            std::abort();                                                                           \
        }                                                                                           \
        catch (...)                                                                                 \
        {                                                                                           \
            std::fprintf(stderr, "unknown exception escaped at %s:%d\n", __FILE__, __LINE__);       \
            std::abort();                                                                           \
        }                                                                                           \
    } while (false)
