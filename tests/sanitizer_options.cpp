// sanitizer_options.cpp: the settings of AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer for the test programs.
// The runtimes call these at start-up; the variables ASAN_OPTIONS, LSAN_OPTIONS and
// UBSAN_OPTIONS still override them for a run by hand.

extern "C" const char *__asan_default_options()
{
    // Leaks are checked at every exit, death-test children included (they end in
    // abort, which LeakSanitizer leaves alone).
    return "detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1";
}

extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1";
}

extern "C" const char *__lsan_default_options()
{
    return "print_suppressions=0";
}

// SDL 2, under the SDL 1.2 compatibility layer, keeps a few small blocks of its video
// and event state past SDL_Quit, one set for every SDL_Init of a process, so a test
// program that runs several fixtures in one process shows them as leaks. They are
// allocated inside SDL's own libraries; the program itself allocates nothing.
// Without a session bus but with an X display (plain Xvfb, ssh -X), SDL 2's start-up asks
// libdbus for the session bus, and libdbus loses the 1,032-byte buffer of its failed
// attempt to start one (scripts/memcheck.supp has the whole path). The unwinder stops
// inside libdbus, which keeps no frame pointers, so that leak is known by its library
// alone; nothing but SDL 2 reaches libdbus in these programs.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libSDL2-2.0.so\n"
           "leak:libSDL-1.2.so\n"
           "leak:libdbus-1.so\n";
}
