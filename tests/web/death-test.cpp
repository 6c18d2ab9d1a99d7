// death-test.cpp: the node suite's side of its death and exit tests (test-platform.h, death-test.mjs).
#include <cstdio>
#include <cstdlib>

#include "test-platform.h"

namespace {

// The statement to run, counted from 0 within its test; -1 when none is named.
int death_statement_chosen = -1;
int death_statements_seen;

struct death_environment_reader {
    death_environment_reader()
    {
        const char *const text = std::getenv("GRITTLE_DEATH_STATEMENT");
        death_statement_chosen = text != nullptr && *text != '\0' ? std::atoi(text) : -1;
    }
};

}  // namespace

bool web_death_run()
{
    static death_environment_reader reader;
    return death_statement_chosen >= 0;
}

bool web_death_statement_chosen(const char *pattern, const bool (&exit_codes)[256], bool exit_test)
{
    if (death_statements_seen++ != death_statement_chosen) {
        return false;
    }
    std::fprintf(stderr, "\ndeath test expects: %s\n", pattern);
    if (exit_test) {
        std::fprintf(stderr, "death test exit codes:");
        for (int code = 0; code < 256; ++code) {
            if (exit_codes[code]) {
                std::fprintf(stderr, " %d", code);
            }
        }
        std::fprintf(stderr, "\n");
    }
    std::fflush(stderr);
    return true;
}

void web_death_survived()
{
    std::fprintf(stderr, "\ndeath test survived its statement\n");
    std::fflush(stderr);
    std::exit(125);
}
