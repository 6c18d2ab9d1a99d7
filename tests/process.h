// process.h: the built program run as a child process, its output read through pipes.
#pragma once
#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include <sys/types.h>

// The built program, relative to the build tree's root, where the tests run.
inline constexpr char PROGRAM[] = "./grittle";

// The current environment with each NAME=value setting put in place of the
// variable's own value, or added where the variable is unset; a bare NAME unsets it.
std::vector<std::string> environment_with(std::initializer_list<std::string> settings);

// A program running as a child. It never outlives the test, and a test that
// leaves it running has it killed.
class child_process {
public:
    child_process() = default;
    child_process(const child_process &) = delete;
    child_process &operator=(const child_process &) = delete;
    ~child_process();

    // Starts the program with this environment, its standard output and error on
    // the given descriptors (a negative one: closed), in the directory (empty: the
    // test's own), with the test's standard input or none. In a cross build it runs
    // under the emulator that runs the tests.
    bool start(const std::string &program, const std::vector<std::string> &environment, int stdout_fd,
               int stderr_fd, const std::string &directory = "", bool stdin_closed = false);
    // Before start: the child starts with this signal ignored, as a parent that ignores
    // it (a `trap '' TERM` shell, some session managers) leaves it; else with none.
    void ignore_at_start(int number) { ignored_.push_back(number); }
    pid_t pid() const { return pid_; }
    bool running();
    void signal(int number);
    // The wait status once the child has ended within the timeout.
    bool wait_exit(std::chrono::milliseconds timeout, int *status_dst);

private:
    std::vector<int> ignored_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// Both ends of a pipe, closed on exec so that only the descriptors handed to the
// child reach it.
struct pipe_ends {
    int read_fd = -1;
    int write_fd = -1;
    pipe_ends();
    pipe_ends(const pipe_ends &) = delete;
    pipe_ends &operator=(const pipe_ends &) = delete;
    ~pipe_ends();
    void close_write();
};

// Appends what arrives on fd to text until it contains the needle (an empty needle
// reads to the end), the writers have all gone, or the deadline passes. Returns
// whether the needle was found, or for an empty needle whether the end was reached.
bool read_until(int fd, std::string *text, const std::string &needle,
                std::chrono::steady_clock::time_point deadline);

// Everything from fd up to its end, or up to the deadline; false on the deadline.
bool read_to_end(int fd, std::string *text, std::chrono::steady_clock::time_point deadline);

// The lines of a text that ends in a newline, without their newlines.
std::vector<std::string> lines_of(const std::string &text);

// How the child ended, from its wait status, for a failure message.
std::string wait_status_describe(int status);
