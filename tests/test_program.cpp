// test_program.cpp: the built program as a process: signals, start-up failure and its output.
#include "process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous bounds: they only keep a broken program from hanging the test.
constexpr milliseconds FIRST_STATISTICS_TIMEOUT{20000};
constexpr milliseconds EXIT_TIMEOUT{10000};
// Long enough for far more than the 50 frames before the first statistics.
constexpr milliseconds RUNNING_WHILE{2000};

// A pseudo-terminal: the program's output to it is line-buffered, so its first
// statistics line shows as soon as it is printed.
struct terminal {
    int master_fd = -1;
    int slave_fd = -1;
    terminal()
    {
        master_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_fd < 0 || grantpt(master_fd) != 0 || unlockpt(master_fd) != 0) {
            return;
        }
        slave_fd = open(ptsname(master_fd), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    void close_slave()
    {
        if (slave_fd >= 0) {
            close(slave_fd);
            slave_fd = -1;
        }
    }
    ~terminal()
    {
        close_slave();
        if (master_fd >= 0) {
            close(master_fd);
        }
    }
};

// The label followed by a decimal integer and nothing else.
bool is_number_line(const std::string &line, const std::string &label)
{
    if (line.compare(0, label.size(), label) != 0) {
        return false;
    }
    std::size_t position = label.size() + (line.size() > label.size() && line[label.size()] == '-');
    if (position == line.size()) {
        return false;
    }
    for (; position < line.size(); ++position) {
        if (line[position] < '0' || line[position] > '9') {
            return false;
        }
    }
    return true;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(access(PROGRAM, X_OK), 0) << "run from the build tree's root, where " << PROGRAM << " lies";
    }
};

// ---- signals end the program in an orderly way

// Starts the game windowless on a pseudo-terminal and waits for its first statistics,
// so that it is past its start-up and in its frame loop.
void program_start_in_loop(terminal *output, child_process *child, std::string *text_dst,
                           const std::vector<std::string> &environment = environment_with({"SDL_VIDEODRIVER=dummy"}))
{
    ASSERT_GE(output->slave_fd, 0) << "no pseudo-terminal";
    ASSERT_TRUE(child->start(PROGRAM, environment, output->slave_fd, output->slave_fd));
    output->close_slave();
    ASSERT_TRUE(read_until(output->master_fd, text_dst, "FPS: ", clock_type::now() + FIRST_STATISTICS_TIMEOUT))
        << "no statistics within the time-out; output so far:\n" << *text_dst;
}

struct signal_case { const char *name; int number; int ignored[2]; };
// SIGHUP: the terminal the game was started from has closed. It ends the game whatever
// the parent left ignored, SIGTERM (which the game does not take over then) among it.
constexpr signal_case signal_cases[] = {
    {"SIGINT", SIGINT, {}},
    {"SIGTERM", SIGTERM, {}},
    {"SIGHUP", SIGHUP, {}},
    {"SIGHUP, SIGTERM ignored by the parent", SIGHUP, {SIGTERM}},
    {"SIGHUP, SIGTERM and SIGINT ignored by the parent", SIGHUP, {SIGTERM, SIGINT}},
};

TEST_F(Program, RunsUntilSignalledThenExitsWithStatusZero)
{
    for (const signal_case &c : signal_cases) {
        SCOPED_TRACE(c.name);
        terminal output;
        child_process child;
        std::string text;
        for (const int ignored : c.ignored) {
            if (ignored != 0) {
                child.ignore_at_start(ignored);
            }
        }
        ASSERT_NO_FATAL_FAILURE(program_start_in_loop(&output, &child, &text));
        std::this_thread::sleep_for(milliseconds(100));
        ASSERT_TRUE(child.running()) << "ended before it was signalled; output:\n" << text;

        child.signal(c.number);
        // Drained to its end, so that a full terminal never holds the program up.
        read_to_end(output.master_fd, &text, clock_type::now() + EXIT_TIMEOUT);
        int status = 0;
        ASSERT_TRUE(child.wait_exit(EXIT_TIMEOUT, &status)) << "still running after " << c.name;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << wait_status_describe(status);
    }
}

// ---- a monotonic clock that steps back

// Under an emulator a frame takes longer, and the preload is the emulated program's,
// not qemu's own, which runs on the host's libraries: qemu sets it in the guest.
#if defined(GRITTLE_TEST_EMULATED)
constexpr int EMULATION_TIME_SCALE = 4;
const std::string CLOCK_STEP_PRELOAD = std::string("QEMU_SET_ENV=LD_PRELOAD=") + GRITTLE_CLOCK_STEP_LIBRARY;
#else
constexpr int EMULATION_TIME_SCALE = 1;
const std::string CLOCK_STEP_PRELOAD = std::string("LD_PRELOAD=") + GRITTLE_CLOCK_STEP_LIBRARY;
#endif
// A step longer than every wait below, so that a game that slept it out fails them all.
constexpr int CLOCK_STEP_BACK_MS = 30000;
// Two more pairs of statistics lines: 100 frames, under 2 s at 60 a second.
constexpr milliseconds FRAMES_AFTER_STEP_TIMEOUT{8000 * EMULATION_TIME_SCALE};
constexpr milliseconds PROMPT_EXIT_TIMEOUT{2000 * EMULATION_TIME_SCALE};

std::size_t count_from(const std::string &text, std::size_t position, const std::string &needle)
{
    std::size_t count = 0;
    for (; (position = text.find(needle, position)) != std::string::npos; position += needle.size()) {
        ++count;
    }
    return count;
}

// The clock shim (clock_step.cpp) steps the game's monotonic clock back 30 s, a second
// after its first reading: the frames go on, and SIGTERM still ends the game at once.
TEST_F(Program, AClockThatStepsBackStopsNeitherTheFramesNorTheEnd)
{
    terminal output;
    child_process child;
    std::string text;
    // The preload comes before the sanitizers' runtime in the game's list of libraries; the
    // runtime still interposes on them all.
    ASSERT_NO_FATAL_FAILURE(program_start_in_loop(
        &output, &child, &text,
        environment_with({"SDL_VIDEODRIVER=dummy", CLOCK_STEP_PRELOAD, "GRITTLE_CLOCK_STEP_AFTER_MS=1000",
                          "GRITTLE_CLOCK_STEP_BACK_MS=" + std::to_string(CLOCK_STEP_BACK_MS),
                          "ASAN_OPTIONS=verify_asan_link_order=0"})));
    const std::string stepped = "clock stepped back";
    ASSERT_TRUE(read_until(output.master_fd, &text, stepped, clock_type::now() + FIRST_STATISTICS_TIMEOUT))
        << "the clock shim did not step the clock; output:\n" << text;
    const std::size_t step_at = text.find(stepped);
    const auto deadline = clock_type::now() + FRAMES_AFTER_STEP_TIMEOUT;
    while (count_from(text, step_at, "FPS: ") < 2 && clock_type::now() < deadline) {
        read_until(output.master_fd, &text, "no such line", std::min(deadline, clock_type::now() + milliseconds(100)));
    }
    EXPECT_GE(count_from(text, step_at, "FPS: "), 2u) << "the frames stopped at the step; output:\n" << text;

    child.signal(SIGTERM);
    int status = 0;
    const auto signalled = clock_type::now();
    while (!child.wait_exit(milliseconds(10), &status) && clock_type::now() < signalled + PROMPT_EXIT_TIMEOUT) {
        read_until(output.master_fd, &text, "no such line", clock_type::now() + milliseconds(10));
    }
    ASSERT_TRUE(child.wait_exit(milliseconds(0), &status)) << "still running a while after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << wait_status_describe(status);
}

// ---- the processor left alone between frames

// The processor time the process has used, from its own accounting, in seconds.
double processor_seconds(pid_t pid)
{
    std::FILE *const stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (stat == nullptr) {
        return -1;
    }
    char text[1024] = "";
    const std::size_t length = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[length] = '\0';
    // The fields after the command's name, which is in brackets and may hold spaces:
    // state is the 3rd field, user and system time the 14th and 15th, in clock ticks.
    const char *const after_name = std::strrchr(text, ')');
    unsigned long user = 0, system = 0;
    if (after_name == nullptr ||
        std::sscanf(after_name + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2) {
        return -1;
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Under an emulator the process is the emulator, which spends several times the
// program's own work on running it (about 13 % of a core on arm64 and armhf, against 3
// natively); uncapped, either takes a whole core.
#if defined(GRITTLE_TEST_EMULATED)
constexpr double IDLE_PROCESSOR_SHARE_MAX = 0.3;
#else
constexpr double IDLE_PROCESSOR_SHARE_MAX = 0.1;
#endif
constexpr auto IDLE_MEASURED = std::chrono::seconds(5);

// The frame loop sleeps until each frame is due: on an empty field, where a frame's
// work is a small part of its 1/60 s, the processor is mostly left to others.
TEST_F(Program, AnEmptyFieldLeavesTheProcessorMostlyIdle)
{
    terminal output;
    child_process child;
    std::string text;
    ASSERT_NO_FATAL_FAILURE(program_start_in_loop(&output, &child, &text));

    const double used_before = processor_seconds(child.pid());
    const auto measured_from = clock_type::now();
    read_until(output.master_fd, &text, "no such line", measured_from + IDLE_MEASURED);
    const double used = processor_seconds(child.pid()) - used_before;
    const std::chrono::duration<double> elapsed = clock_type::now() - measured_from;
    ASSERT_GE(used_before, 0) << "no processor time in /proc";
    EXPECT_LT(used / elapsed.count(), IDLE_PROCESSOR_SHARE_MAX)
        << used << " s of processor time in " << elapsed.count() << " s";

    child.signal(SIGTERM);
    read_to_end(output.master_fd, &text, clock_type::now() + EXIT_TIMEOUT);
    int status = 0;
    ASSERT_TRUE(child.wait_exit(EXIT_TIMEOUT, &status)) << "still running after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << wait_status_describe(status);
}

// The program with its standard output and error on pipes that the test reads.
struct piped_program {
    pipe_ends out, err;
    child_process child;

    bool start(const std::vector<std::string> &environment)
    {
        if (out.read_fd < 0 || err.read_fd < 0 || !child.start(PROGRAM, environment, out.write_fd, err.write_fd)) {
            return false;
        }
        // The test's copies of the write ends closed, its reads end with the program's output.
        out.close_write();
        err.close_write();
        return true;
    }
};

// ---- a video driver that cannot start

TEST_F(Program, WithoutVideoModeExitsWithStatusOne)
{
    piped_program program;
    ASSERT_TRUE(program.start(environment_with({"SDL_VIDEODRIVER=no-such-video-driver"})));
    auto &[out, err, child] = program;

    const auto deadline = clock_type::now() + EXIT_TIMEOUT;
    std::string stdout_text, stderr_text;
    EXPECT_TRUE(read_to_end(err.read_fd, &stderr_text, deadline));
    EXPECT_TRUE(read_to_end(out.read_fd, &stdout_text, deadline));
    int status = 0;
    ASSERT_TRUE(child.wait_exit(EXIT_TIMEOUT, &status)) << "still running without a video mode";

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << wait_status_describe(status);
    EXPECT_NE(stderr_text.find("Unable to set video mode: "), std::string::npos) << stderr_text;
    EXPECT_EQ(stderr_text.find("Assertion"), std::string::npos) << stderr_text;
    EXPECT_EQ(stdout_text, "") << "no frame may run";
}

// A display that is named but does not answer leaves SDL only its off-screen driver;
// so does no display at all. Where no driver was asked for, a window was: the game
// must say it cannot have one, not run unseen.
struct windowless_case { const char *what; const char *display_setting; const char *reason; };

TEST_F(Program, WithoutAWindowWhereOneIsWantedExitsWithStatusOne)
{
    // No X server listens on display 999 here; XDG_RUNTIME_DIR hides any Wayland one.
    ASSERT_NE(access("/tmp/.X11-unix/X999", F_OK), 0) << "an X server listens on display 999";
    const windowless_case cases[] = {
        {"a display that does not answer", "DISPLAY=:999", "\":999\" does not answer"},
        {"no display named", "DISPLAY", "neither DISPLAY nor WAYLAND_DISPLAY"},
    };
    for (const windowless_case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> environment =
            environment_with({"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=/nonexistent", c.display_setting});
        piped_program program;
        ASSERT_TRUE(program.start(environment));
        auto &[out, err, child] = program;

        const auto deadline = clock_type::now() + EXIT_TIMEOUT;
        std::string stdout_text, stderr_text;
        read_to_end(err.read_fd, &stderr_text, deadline);
        read_to_end(out.read_fd, &stdout_text, deadline);
        int status = 0;
        ASSERT_TRUE(child.wait_exit(EXIT_TIMEOUT, &status)) << "still running without a window";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << wait_status_describe(status);
        EXPECT_NE(stderr_text.find("Unable to set video mode: "), std::string::npos) << stderr_text;
        EXPECT_NE(stderr_text.find(c.reason), std::string::npos) << stderr_text;
        EXPECT_EQ(stdout_text, "") << "no frame may run";
    }
}

// ---- closed and broken standard descriptors

// What descriptor fd of the process refers to, or "" while it has none.
std::string descriptor_target(pid_t pid, int fd)
{
    char target[256];
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// Started with descriptors 0 to 2 closed, as some launchers do, the game would hand
// them to the next files it opens (on a desktop, SDL's connection to the X server,
// into which the statistics would then be written). They must be /dev/null instead.
TEST_F(Program, ClosedStandardDescriptorsAreOpenedOntoDevNull)
{
    child_process child;
    ASSERT_TRUE(child.start(PROGRAM, environment_with({"SDL_VIDEODRIVER=dummy"}), -1, -1, "", true));
    const auto deadline = clock_type::now() + EXIT_TIMEOUT;
    while (descriptor_target(child.pid(), STDERR_FILENO) != "/dev/null" && clock_type::now() < deadline &&
           child.running()) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        EXPECT_EQ(descriptor_target(child.pid(), fd), "/dev/null") << "descriptor " << fd;
    }
    // Past frame 50, so that statistics went to the new standard output.
    std::this_thread::sleep_for(RUNNING_WHILE);
    ASSERT_TRUE(child.running()) << "ended before it was signalled";
    child.signal(SIGTERM);
    int status = 0;
    ASSERT_TRUE(child.wait_exit(EXIT_TIMEOUT, &status)) << "still running after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << wait_status_describe(status);
}

// Output into a pipe whose reader has gone (`grittle | head -1`) fails; that drops the
// statistics, not the game, which still shuts down in order when asked.
TEST_F(Program, APipeWithoutReaderEndsTheStatisticsNotTheGame)
{
    piped_program program;
    ASSERT_TRUE(program.start(environment_with({"SDL_VIDEODRIVER=dummy"})));
    auto &[out, err, child] = program;
    close(out.read_fd);
    out.read_fd = -1;

    // Long enough for statistics to be printed into the broken pipe.
    std::string stderr_text;
    read_to_end(err.read_fd, &stderr_text, clock_type::now() + RUNNING_WHILE);
    ASSERT_TRUE(child.running()) << "ended before it was signalled\n" << stderr_text;
    child.signal(SIGINT);
    read_to_end(err.read_fd, &stderr_text, clock_type::now() + EXIT_TIMEOUT);
    int status = 0;
    ASSERT_TRUE(child.wait_exit(EXIT_TIMEOUT, &status)) << "still running after SIGINT";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << wait_status_describe(status) << "\n" << stderr_text;
}

// ---- statistics survive the hand-over

// Each pair of statistics lines goes into the pipe in one write: what was printed
// before quitting arrives, in whole line pairs.
TEST_F(Program, StatisticsInAPipeArriveWhole)
{
    piped_program program;
    ASSERT_TRUE(program.start(environment_with({"SDL_VIDEODRIVER=dummy"})));
    auto &[out, err, child] = program;

    std::string text, stderr_text;
    // Drained while it runs, so a full pipe never stalls the program.
    read_to_end(out.read_fd, &text, clock_type::now() + RUNNING_WHILE);
    ASSERT_TRUE(child.running()) << "ended before it was signalled";
    child.signal(SIGINT);
    const auto deadline = clock_type::now() + EXIT_TIMEOUT;
    EXPECT_TRUE(read_to_end(out.read_fd, &text, deadline)) << "output did not end";
    read_to_end(err.read_fd, &stderr_text, deadline);
    int status = 0;
    ASSERT_TRUE(child.wait_exit(EXIT_TIMEOUT, &status)) << "still running after SIGINT";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << wait_status_describe(status) << "\n" << stderr_text;

    ASSERT_FALSE(text.empty()) << "no statistics arrived";
    ASSERT_EQ(text.back(), '\n') << "the output ends inside a line";
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size() % 2, 0u) << text;
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        EXPECT_TRUE(is_number_line(lines[i], "FPS: ")) << "line " << i << ": " << lines[i];
        EXPECT_TRUE(is_number_line(lines[i + 1], "Particle count: ")) << "line " << i + 1 << ": " << lines[i + 1];
    }
}

}  // namespace
