// test_program.cpp: the built program as a process: signals, start-up failure and its output.
#include "process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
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

struct signal_case { const char *name; int number; };
constexpr signal_case signal_cases[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};

TEST_F(Program, RunsUntilSignalledThenExitsWithStatusZero)
{
    for (const signal_case &c : signal_cases) {
        SCOPED_TRACE(c.name);
        terminal output;
        ASSERT_GE(output.slave_fd, 0) << "no pseudo-terminal";
        child_process child;
        ASSERT_TRUE(child.start(PROGRAM, environment_with({"SDL_VIDEODRIVER=dummy"}), output.slave_fd, output.slave_fd));
        output.close_slave();

        std::string text;
        ASSERT_TRUE(read_until(output.master_fd, &text, "FPS: ", clock_type::now() + FIRST_STATISTICS_TIMEOUT))
            << "no statistics within the time-out; output so far:\n" << text;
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

// ---- a video driver that cannot start

TEST_F(Program, WithoutVideoModeExitsWithStatusOne)
{
    pipe_ends out, err;
    ASSERT_GE(out.read_fd, 0);
    ASSERT_GE(err.read_fd, 0);
    child_process child;
    ASSERT_TRUE(child.start(PROGRAM, environment_with({"SDL_VIDEODRIVER=no-such-video-driver"}), out.write_fd, err.write_fd));
    out.close_write();
    err.close_write();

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

// ---- statistics survive the hand-over

// Standard output to a pipe is fully buffered; what was printed before quitting
// must still arrive, in whole line pairs.
TEST_F(Program, StatisticsInAPipeArriveWhole)
{
    pipe_ends out, err;
    ASSERT_GE(out.read_fd, 0);
    ASSERT_GE(err.read_fd, 0);
    child_process child;
    ASSERT_TRUE(child.start(PROGRAM, environment_with({"SDL_VIDEODRIVER=dummy"}), out.write_fd, err.write_fd));
    out.close_write();
    err.close_write();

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
