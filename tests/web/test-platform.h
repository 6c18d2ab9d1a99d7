// test-platform.h: included before every test source of the node suite, for what WebAssembly and its library lack.
#pragma once
#include <bit>

#include <sys/wait.h>

#include <gtest/gtest.h>

// --- death and exit tests, one statement per process
//
// GoogleTest's death and exit tests run their statement in a child process and watch it
// end; WebAssembly has no child processes, so GoogleTest leaves them out there. Here
// tests/web/death-test.mjs runs each death test in a fresh node process once for
// every statement, naming the statement in GRITTLE_DEATH_STATEMENT; this process runs
// that one statement itself, after saying on standard error what its end must look
// like, and skips the others. The script then checks how the process ended. In a plain
// run of the program (no GRITTLE_DEATH_STATEMENT) a death test reports itself skipped.

// True when GRITTLE_DEATH_STATEMENT names a statement to run.
bool web_death_run();
// Counts one more statement; true when it is the one to run, after printing
// "death test expects: PATTERN" (and, for an exit test, the exit codes it accepts).
bool web_death_statement_chosen(const char *pattern, const bool (&exit_codes)[256], bool exit_test);
// After the statement: it should not have returned.
void web_death_survived();

// The exit codes (0..255) that an exit test's predicate accepts, each given to it as the
// wait status of a process that exited with that code.
template <typename predicate>
const bool (&web_exit_codes_accepted(predicate accepts))[256]
{
    static bool codes[256];
    for (int code = 0; code < 256; ++code) {
        codes[code] = accepts(code << 8);
    }
    return codes;
}

inline const bool (&web_no_exit_codes())[256]
{
    static const bool codes[256] = {};
    return codes;
}

#if !GTEST_HAS_DEATH_TEST
namespace testing {
// GoogleTest's predicate, which it leaves out with its death tests.
class ExitedWithCode {
public:
    explicit ExitedWithCode(int exit_code) : exit_code_(exit_code) {}
    bool operator()(int exit_status) const
    {
        return WIFEXITED(exit_status) && WEXITSTATUS(exit_status) == exit_code_;
    }

private:
    int exit_code_;
};
}  // namespace testing
#endif

// Macros, because GoogleTest's are: each takes a statement, and a message may follow it.
#undef EXPECT_DEATH
#undef EXPECT_EXIT
#undef ASSERT_DEATH
#define EXPECT_DEATH(statement, pattern)                                                  \
    if (!web_death_run())                                                                 \
        GTEST_SKIP() << "death test: runs one statement at a time in the suite's .death test"; \
    else if (web_death_statement_chosen(pattern, web_no_exit_codes(), false)) {           \
        statement;                                                                        \
        web_death_survived();                                                             \
    } else                                                                                \
        ::testing::Message()
#define ASSERT_DEATH(statement, pattern) EXPECT_DEATH(statement, pattern)
#define EXPECT_EXIT(statement, predicate, pattern)                                        \
    if (!web_death_run())                                                                 \
        GTEST_SKIP() << "exit test: runs one statement at a time in the suite's .death test"; \
    else if (web_death_statement_chosen(pattern, web_exit_codes_accepted(predicate), true)) { \
        statement;                                                                        \
        web_death_survived();                                                             \
    } else                                                                                \
        ::testing::Message()

// --- the library

// Emscripten's C++ library predates std::bit_cast; its compiler has the builtin.
#ifndef __cpp_lib_bit_cast
namespace std {
template <typename to, typename from>
constexpr to bit_cast(const from &value) noexcept
{
    return __builtin_bit_cast(to, value);
}
}  // namespace std
#endif
