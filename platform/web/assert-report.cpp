// assert-report.cpp: a failed assertion reports itself as the C library of the program's other builds does.
//
// The browser build's C library words its report differently; this one gives the same
// line as glibc's (program, file, line, function, expression), so that a report reads
// alike on every platform and the death tests' patterns hold under node too.
#include <cstdio>
#include <cstdlib>

extern "C" [[noreturn]] void __assert_fail(const char *expression, const char *file, int line, const char *function)
{
    std::fprintf(stderr, "grittle: %s:%d: %s: Assertion `%s' failed.\n", file, line, function, expression);
    std::fflush(stderr);
    std::abort();
}
