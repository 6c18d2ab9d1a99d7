// clock_step.cpp: a monotonic clock that steps back once, preloaded into the game, as a
// broken clock source or a virtual machine suspended and resumed may make it.
//
// GRITTLE_CLOCK_STEP_AFTER_MS after its first reading, CLOCK_MONOTONIC reads
// GRITTLE_CLOCK_STEP_BACK_MS earlier than it is, and goes on from there; standard error
// gets "clock stepped back" at that moment. The other clocks are left as they are.
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <unistd.h>

namespace {

using clock_gettime_function = int (*)(clockid_t, timespec *);

constexpr std::int64_t NANOSECONDS_PER_SECOND = 1000000000;
constexpr std::int64_t NANOSECONDS_PER_MILLISECOND = 1000000;
const char STEPPED[] = "clock stepped back\n";

std::int64_t setting_get(const char *name)
{
    const char *const text = std::getenv(name);
    return text == nullptr ? 0 : std::strtoll(text, nullptr, 10) * NANOSECONDS_PER_MILLISECOND;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec *time)
{
    static const auto real = reinterpret_cast<clock_gettime_function>(dlsym(RTLD_NEXT, "clock_gettime"));
    static const std::int64_t after = setting_get("GRITTLE_CLOCK_STEP_AFTER_MS");
    static const std::int64_t back = setting_get("GRITTLE_CLOCK_STEP_BACK_MS");
    const int status = real(clock, time);
    if (status != 0 || clock != CLOCK_MONOTONIC || back == 0) {
        return status;
    }
    const std::int64_t now = time->tv_sec * NANOSECONDS_PER_SECOND + time->tv_nsec;
    static const std::int64_t first = now;
    if (now - first < after) {
        return status;
    }
    static const bool announced = write(STDERR_FILENO, STEPPED, sizeof STEPPED - 1) >= 0;
    static_cast<void>(announced);
    // (Not back before the clock's start, which no clock reads.)
    const std::int64_t stepped = now > back ? now - back : 0;
    time->tv_sec = static_cast<std::time_t>(stepped / NANOSECONDS_PER_SECOND);
    time->tv_nsec = static_cast<long>(stepped % NANOSECONDS_PER_SECOND);
    return status;
}
