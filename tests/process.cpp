// process.cpp: the built program run as a child process, its output read through pipes.
#include "process.h"

#include <algorithm>
#include <csignal>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program in a forked child with a chosen environment and descriptors, gathers its output
// against a deadline and reports how it ended. A caller passes the result of environment_with and
// the write ends of pipe_ends to start(), then calls close_write(), since a reader sees end of
// file only once every write end is closed. child_process owns the child until wait_exit() has
// collected it or the destructor kills it.
extern char **environ;

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A setting "NAME=value" replaces or adds a variable, and a bare "NAME" removes it. With A=0, B=2
// and C=3 inherited, {"A=1", "B"} gives C=3, A=1.
std::vector<std::string> environment_with(std::initializer_list<std::string> settings)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string_view current = *entry;
        const bool replaced = std::any_of(settings.begin(), settings.end(), [current](const std::string &setting) {
            const std::size_t end = setting.find('=');
            const std::string name = end == std::string::npos ? setting : setting.substr(0, end);
            // The "=" makes the whole name match, so a setting for PATH leaves PATH_EXTRA=1 alone.
            return current.starts_with(name + "=");
        });
        if (!replaced) {
            environment.emplace_back(current);
        }
    }
    for (const std::string &setting : settings) {
        if (setting.find('=') != std::string::npos) {
            environment.push_back(setting);
        }
    }
    return environment;
}

bool child_process::start(const std::string &program, const std::vector<std::string> &environment, int stdout_fd,
                          int stderr_fd, const std::string &directory, bool stdin_closed)
{
    std::vector<char *> envp;
    for (const std::string &entry : environment) {
        envp.push_back(const_cast<char *>(entry.c_str()));
    }
    envp.push_back(nullptr);
    // A program built for another machine runs under the emulator that runs the tests
    // themselves: the kernel could not exec it without a binfmt_misc registration.
#if defined(GRITTLE_TEST_EMULATOR)
    constexpr bool emulated = true;
    const std::string executable = GRITTLE_TEST_EMULATOR;
#else
    constexpr bool emulated = false;
    const std::string executable = program;
#endif
    char *const native_argv[] = {const_cast<char *>(program.c_str()), nullptr};
#if defined(GRITTLE_TEST_EMULATOR_PREFIX)
    // The target's libraries are in a folder of their own, not installed.
    char *const emulated_argv[] = {const_cast<char *>(executable.c_str()), const_cast<char *>("-L"),
                                   const_cast<char *>(GRITTLE_TEST_EMULATOR_PREFIX),
                                   const_cast<char *>(program.c_str()), nullptr};
#else
    char *const emulated_argv[] = {const_cast<char *>(executable.c_str()), const_cast<char *>(program.c_str()), nullptr};
#endif
    char *const *const argv = emulated ? emulated_argv : native_argv;

    pid_ = fork();
    if (pid_ == 0) {
        // A stray child must not go on running, nor saving pictures, after the test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // SDL turns SIGINT and SIGTERM into quit events only where they are not
        // ignored, and the test runner may have inherited them (and SIGHUP and
        // SIGPIPE, which the program handles too) ignored or blocked.
        for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            std::signal(number, SIG_DFL);
        }
        for (const int number : ignored_) {
            std::signal(number, SIG_IGN);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!directory.empty() && chdir(directory.c_str()) != 0) {
            _exit(126);
        }
        const int descriptors[][2] = {{stdout_fd, STDOUT_FILENO}, {stderr_fd, STDERR_FILENO}};
        for (const auto &[given, standard] : descriptors) {
            if (given < 0) {
                close(standard);
            } else {
                dup2(given, standard);
            }
        }
        if (stdin_closed) {
            close(STDIN_FILENO);
        }
        execve(executable.c_str(), argv, envp.data());
        _exit(127);
    }
    return pid_ > 0;
}

// When the child has ended, this call collects it and leaves its status in status_.
bool child_process::running()
{
    return pid_ > 0 && !reaped_ && waitpid(pid_, &status_, WNOHANG) == 0;
}

void child_process::signal(int number)
{
    kill(pid_, number);
}

// Polls, because waitpid has no timeout. On false the child still runs and status_dst is
// untouched; once the child is collected, later calls return the stored status at once.
bool child_process::wait_exit(milliseconds timeout, int *status_dst)
{
    const auto deadline = clock_type::now() + timeout;
    while (!reaped_) {
        const pid_t result = waitpid(pid_, &status_, WNOHANG);
        // A failing waitpid also ends the wait: running() may have collected the child already,
        // and status_ then still holds its result.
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

child_process::~child_process()
{
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, so this wait ends, and it keeps the child from remaining as a
        // zombie.
        waitpid(pid_, nullptr, 0);
    }
}

pipe_ends::pipe_ends()
{
    int fds[2];
    // Close-on-exec keeps the child from holding a spare write end, which would delay end of file.
    if (pipe2(fds, O_CLOEXEC) == 0) {
        read_fd = fds[0];
        write_fd = fds[1];
    }
}

pipe_ends::~pipe_ends()
{
    close_write();
    if (read_fd >= 0) {
        close(read_fd);
    }
}

void pipe_ends::close_write()
{
    if (write_fd >= 0) {
        close(write_fd);
        // Marks the end as closed, so the destructor cannot close a reused descriptor number.
        write_fd = -1;
    }
}

// Appends to text until it contains needle, text from earlier calls included, and may read past
// it. An empty needle means reading to the end.
bool read_until(int fd, std::string *text, const std::string &needle, clock_type::time_point deadline)
{
    while (needle.empty() || text->find(needle) == std::string::npos) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock_type::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd waiting = {fd, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            // A timeout or an interrupting signal goes back to the deadline test.
            continue;
        }
        char buffer[4096];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            // End of file or a read error is success only when no needle was awaited.
            return needle.empty();
        }
        text->append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

bool read_to_end(int fd, std::string *text, clock_type::time_point deadline)
{
    return read_until(fd, text, "", deadline);
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    // A last line without its newline is dropped: "a\nb" gives only "a".
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

std::string wait_status_describe(int status)
{
    // The exit code is meaningful only after a normal exit, so the kind of ending is tested first.
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "wait status " + std::to_string(status);
}
