// test_program.cpp: the built program as a process: signals, start-up failure and its output.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char **environ;

namespace {

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous bounds: they only keep a broken program from hanging the test.
constexpr milliseconds FIRST_STATISTICS_TIMEOUT{20000};
constexpr milliseconds EXIT_TIMEOUT{10000};
// Long enough for far more than the 50 frames before the first statistics.
constexpr milliseconds RUNNING_WHILE{2000};

const char PROGRAM[] = "./grittle";

// The current environment with SDL_VIDEODRIVER replaced.
std::vector<std::string> environment_with_video_driver(const char *driver)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "SDL_VIDEODRIVER=", 16) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back(std::string("SDL_VIDEODRIVER=") + driver);
    return environment;
}

// The program running as a child; a test that leaves it running has it killed.
class child_process {
public:
    // Starts the program with its standard output and error on the given descriptors.
    bool start(const char *video_driver, int stdout_fd, int stderr_fd)
    {
        const std::vector<std::string> environment = environment_with_video_driver(video_driver);
        std::vector<char *> envp;
        for (const std::string &entry : environment) {
            envp.push_back(const_cast<char *>(entry.c_str()));
        }
        envp.push_back(nullptr);
        char *const argv[] = {const_cast<char *>(PROGRAM), nullptr};

        pid_ = fork();
        if (pid_ == 0) {
            // SDL turns SIGINT and SIGTERM into quit events only where they are not
            // ignored, and the test runner may have inherited them ignored or blocked.
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            dup2(stdout_fd, STDOUT_FILENO);
            dup2(stderr_fd, STDERR_FILENO);
            execve(PROGRAM, argv, envp.data());
            _exit(127);
        }
        return pid_ > 0;
    }

    bool running()
    {
        return pid_ > 0 && !reaped_ && waitpid(pid_, &status_, WNOHANG) == 0;
    }

    void signal(int signal_number) { kill(pid_, signal_number); }

    // The wait status once the child has ended within the timeout.
    bool wait_exit(milliseconds timeout, int *status_dst)
    {
        const auto deadline = clock_type::now() + timeout;
        while (!reaped_) {
            const pid_t result = waitpid(pid_, &status_, WNOHANG);
            if (result == pid_ || result < 0) {
                reaped_ = true;
                break;
            }
            if (clock_type::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
        *status_dst = status_;
        return true;
    }

    ~child_process()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// Both ends of a pipe, closed on exec so that only the descriptors handed to the
// child reach it.
struct pipe_ends {
    int read_fd = -1;
    int write_fd = -1;
    pipe_ends()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            read_fd = fds[0];
            write_fd = fds[1];
        }
    }
    void close_write()
    {
        if (write_fd >= 0) {
            close(write_fd);
            write_fd = -1;
        }
    }
    ~pipe_ends()
    {
        close_write();
        if (read_fd >= 0) {
            close(read_fd);
        }
    }
};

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

// Appends what arrives on fd to text until it contains the needle (an empty needle
// reads to the end), the writers have all gone, or the deadline passes. Returns
// whether the needle was found, or for an empty needle whether the end was reached.
bool read_until(int fd, std::string *text, const std::string &needle, clock_type::time_point deadline)
{
    while (needle.empty() || text->find(needle) == std::string::npos) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock_type::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd waiting = {fd, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            return needle.empty();
        }
        text->append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

// The lines of a text that ends in a newline, without their newlines.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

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

std::string describe(int status)
{
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "wait status " + std::to_string(status);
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
        ASSERT_TRUE(child.start("dummy", output.slave_fd, output.slave_fd));
        output.close_slave();

        std::string text;
        ASSERT_TRUE(read_until(output.master_fd, &text, "FPS: ", clock_type::now() + FIRST_STATISTICS_TIMEOUT))
            << "no statistics within the time-out; output so far:\n" << text;
        std::this_thread::sleep_for(milliseconds(100));
        ASSERT_TRUE(child.running()) << "ended before it was signalled; output:\n" << text;

        child.signal(c.number);
        // Drained to its end, so that a full terminal never holds the program up.
        read_until(output.master_fd, &text, "", clock_type::now() + EXIT_TIMEOUT);
        int status = 0;
        ASSERT_TRUE(child.wait_exit(EXIT_TIMEOUT, &status)) << "still running after " << c.name;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
    }
}

// ---- a video driver that cannot start

TEST_F(Program, WithoutVideoModeExitsWithStatusOne)
{
    pipe_ends out, err;
    ASSERT_GE(out.read_fd, 0);
    ASSERT_GE(err.read_fd, 0);
    child_process child;
    ASSERT_TRUE(child.start("no-such-video-driver", out.write_fd, err.write_fd));
    out.close_write();
    err.close_write();

    const auto deadline = clock_type::now() + EXIT_TIMEOUT;
    std::string stdout_text, stderr_text;
    EXPECT_TRUE(read_until(err.read_fd, &stderr_text, "", deadline));
    EXPECT_TRUE(read_until(out.read_fd, &stdout_text, "", deadline));
    int status = 0;
    ASSERT_TRUE(child.wait_exit(EXIT_TIMEOUT, &status)) << "still running without a video mode";

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe(status);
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
    ASSERT_TRUE(child.start("dummy", out.write_fd, err.write_fd));
    out.close_write();
    err.close_write();

    std::string text, stderr_text;
    // Drained while it runs, so a full pipe never stalls the program.
    read_until(out.read_fd, &text, "", clock_type::now() + RUNNING_WHILE);
    ASSERT_TRUE(child.running()) << "ended before it was signalled";
    child.signal(SIGINT);
    const auto deadline = clock_type::now() + EXIT_TIMEOUT;
    EXPECT_TRUE(read_until(out.read_fd, &text, "", deadline)) << "output did not end";
    read_until(err.read_fd, &stderr_text, "", deadline);
    int status = 0;
    ASSERT_TRUE(child.wait_exit(EXIT_TIMEOUT, &status)) << "still running after SIGINT";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status) << "\n" << stderr_text;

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
