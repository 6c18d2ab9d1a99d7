// test_statistics.cpp: the frame rate and particle count printed after every 50th frame, by the frame loop and by the program.
#include "process.h"
#include "support.h"

#include <chrono>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include "fpscounter.h"
#include "framepace.h"
#include "main.h"
#include "particle-counter.h"

// ---- The frame loop's flips, observed
//
// This definition in the test program takes the place of the library's for the
// frame loop: it counts the flips and passes them on, and after a chosen flip it
// posts a quit event, which the next frame dispatches; that frame is the last.
namespace observed {
int flips = 0;
int quit_after_flip = 0;  // 0: never
}  // namespace observed

extern "C" int SDL_Flip(SDL_Surface *surface)
{
    using function = int (*)(SDL_Surface *);
    static const function library = reinterpret_cast<function>(dlsym(RTLD_NEXT, "SDL_Flip"));
    const int result = library(surface);
    if (++observed::flips == observed::quit_after_flip) {
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    return result;
}

namespace {

std::int32_t particles_counted_one_by_one()
{
    std::int32_t count = 0;
    for (int y = 0; y < FIELD_HEIGHT; ++y) {
        for (int x = 0; x < FIELD_WIDTH; ++x) {
            count += particle_element_index(sandbox_particle_get(x, y)) != ELEMENT_NOTHING;
        }
    }
    return count;
}

// What the tests fill a pipe with.
constexpr char FILLER = '#';

// Fills the pipe behind a non-blocking descriptor to its last byte; returns how many
// bytes that took. Page-sized writes fill whole pages, after which not a byte fits.
std::size_t pipe_fill(int fd)
{
    const std::string chunk(4096, FILLER);
    std::size_t filled = 0;
    for (;;) {
        const ssize_t count = write(fd, chunk.data(), chunk.size());
        if (count <= 0) {
            return filled;
        }
        filled += static_cast<std::size_t>(count);
    }
}

std::string statistics_lines(std::int32_t rate, std::int32_t count)
{
    return "FPS: " + std::to_string(rate) + "\nParticle count: " + std::to_string(count) + "\n";
}

// The value after the label when the line is the label and a decimal integer, else -1.
long number_after(const std::string &line, const std::string &label)
{
    if (line.compare(0, label.size(), label) != 0 || line.size() == label.size()) {
        return -1;
    }
    for (std::size_t i = label.size(); i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return -1;
        }
    }
    return std::stol(line.substr(label.size()));
}

// ---- In the test's own process: the frame loop after start-up
//
// Start-up runs for real on the windowless driver. The shutdown is left out: it
// would replace the test with the menu program.
class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override { SDL_Quit(); }

    static void start()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        done_flag = false;
        observed::flips = 0;
        observed::quit_after_flip = 0;
        init();
        random_seed(4711);
    }
};

TEST_F(FrameLoopTest, EveryFiftiethFramePrintsTheRateAndTheFieldsCount)
{
    // Whole wall sectors, which the counter takes without a scan, besides what the emitters pour.
    field_fill(0, 200, FIELD_WIDTH - 1, FIELD_HEIGHT - 1, ELEMENT_WALL);
    for (std::uint32_t frame = 1; frame <= 150; ++frame) {
        ::testing::internal::CaptureStdout();
        main_frame_run(frame);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        if (frame % 50 != 0) {
            EXPECT_EQ(printed, "") << "frame " << frame;
            continue;
        }
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::int32_t count = particles_counted_one_by_one();
        EXPECT_GT(count, 40 * FIELD_WIDTH) << "the wall and the emitters' particles";
        EXPECT_EQ(sandbox_particles_count(), count);
        EXPECT_EQ(printed, statistics_lines(fps_counter_framerate_get(), count));
    }
}

struct loop_case {
    int frames;  // the loop ends after this frame
    std::size_t pairs;
};

constexpr loop_case loop_cases[] = {{49, 0}, {50, 1}, {99, 1}, {100, 2}};

TEST_F(FrameLoopTest, TheLoopCountsItsFramesFromOne)
{
    // Frames as fast as they go: the count is what is tested, not the pace (test_pace).
    setenv("GRITTLE_UNCAPPED", "1", 1);
    for (const loop_case &c : loop_cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames");
        // A fresh start-up for each run; SDL stays up in between, and init() resets every module the loop uses.
        start();
        observed::quit_after_flip = c.frames - 1;
        ::testing::internal::CaptureStdout();
        main_loop_run();
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(observed::flips, c.frames);
        const std::vector<std::string> lines = lines_of(printed);
        ASSERT_EQ(lines.size(), 2 * c.pairs) << printed;
        if (c.frames % 50 == 0) {
            EXPECT_EQ(lines[lines.size() - 2], "FPS: " + std::to_string(fps_counter_framerate_get()));
            EXPECT_EQ(lines.back(), "Particle count: " + std::to_string(particles_counted_one_by_one()));
        }
    }
    unsetenv("GRITTLE_UNCAPPED");
}

TEST_F(FrameLoopTest, TheLoopStartsAFrameEverySixtiethOfASecond)
{
    observed::quit_after_flip = 30;
    const std::int64_t start = frame_pace_clock_get();
    main_loop_run();
    const std::int64_t elapsed = frame_pace_clock_get() - start;
    EXPECT_EQ(observed::flips, 31);
    // The first frame starts at once, the 31st 30 periods later; no upper bound, which
    // a busy machine could overrun.
    EXPECT_GE(elapsed, 30 * FRAME_PACE_PERIOD);
}

// ---- standard output that cannot take the statistics

// A pipe in place of standard output for the test's lifetime; the test's own writes
// into it go through an open file of their own, non-blocking, so that the program's
// standard output stays as it was, blocking.
class StandardOutputPipe {
public:
    StandardOutputPipe()
    {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        dup2(pipe_.write_fd, STDOUT_FILENO);
        filler_fd_ = open(("/proc/self/fd/" + std::to_string(pipe_.write_fd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        fcntl(pipe_.read_fd, F_SETFL, O_NONBLOCK);
    }
    ~StandardOutputPipe()
    {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        close(filler_fd_);
    }
    bool ready() const { return saved_ >= 0 && filler_fd_ >= 0; }
    // Fills the pipe to the last byte; returns how many bytes that took.
    std::size_t fill() { return pipe_fill(filler_fd_); }
    // Everything in the pipe now.
    std::string drain()
    {
        std::string text;
        char buffer[4096];
        ssize_t count;
        while ((count = read(pipe_.read_fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }

private:
    pipe_ends pipe_;
    int saved_ = -1;
    int filler_fd_ = -1;
};

TEST_F(FrameLoopTest, AFullStandardOutputDropsTheStatisticsOfThatFrameOnly)
{
    StandardOutputPipe output;
    ASSERT_TRUE(output.ready());
    const std::size_t filled = output.fill();
    for (std::uint32_t frame = 1; frame <= 50; ++frame) {
        main_frame_run(frame);
    }
    EXPECT_EQ(output.drain(), std::string(filled, FILLER)) << "frame 50's lines went into the full pipe";
    for (std::uint32_t frame = 51; frame <= 99; ++frame) {
        main_frame_run(frame);
    }
    EXPECT_EQ(output.drain(), "") << "frame 50's lines were kept back, not dropped";
    main_frame_run(100);
    EXPECT_EQ(output.drain(), statistics_lines(fps_counter_framerate_get(), particles_counted_one_by_one()))
        << "with room again, frame 100's lines are written at once, whole";
}

// ---- The built program as a process
//
// SDL's windowless driver, with SDL_VIDEO_DUMMY_SAVE_FRAMES set, saves a picture
// into the working directory when the video mode is set and at every flip, as
// SDL_window1-00000001.bmp, -00000002.bmp and so on: picture n + 1 is frame n's.
// The test makes each of these a named pipe and drains one at a time, so the
// program cannot get past a flip before the test lets it. Held inside the flip
// before the frame it wants to be the last, the program gets a termination signal,
// which SDL turns into a quit event for the next frame; so it runs exactly the
// frames the test chose, and the statistics it printed show when they come.

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous: they only keep a broken program from hanging the test.
constexpr milliseconds PICTURE_TIMEOUT{10000};
constexpr milliseconds EXIT_TIMEOUT{10000};
// Pictures beyond the last expected one, so that a program running on is held, not let loose.
constexpr int SPARE_PICTURES = 3;

std::string picture_name(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "SDL_window1-%08d.bmp", number);
    return name;
}

// A fresh directory of named pipes for the pictures held_from to count, removed with
// all it holds. The pictures before held_from are directories: SDL cannot save them,
// and the frames that would go by at once.
class picture_pipes {
public:
    explicit picture_pipes(int count, int held_from = 1)
    {
        char pattern[] = "/tmp/grittle-pictures-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        directory_ = pattern;
        for (int n = 1; n <= count; ++n) {
            if ((n < held_from ? mkdir(path(n).c_str(), 0700) : mkfifo(path(n).c_str(), 0600)) != 0) {
                return;
            }
        }
        ready_ = true;
    }
    ~picture_pipes()
    {
        close_open();
        if (directory_.empty()) {
            return;
        }
        if (DIR *const listing = opendir(directory_.c_str())) {
            while (const dirent *entry = readdir(listing)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                    const std::string entry_path = directory_ + "/" + entry->d_name;
                    if (unlink(entry_path.c_str()) != 0) {
                        rmdir(entry_path.c_str());
                    }
                }
            }
            closedir(listing);
        }
        rmdir(directory_.c_str());
    }
    bool ready() const { return ready_; }
    const std::string &directory() const { return directory_; }

    // Waits until the program writes the picture. Until the test drains it, the
    // program is held inside the flip that writes it.
    bool wait_for(int number, clock_type::time_point deadline)
    {
        close_open();
        open_fd_ = open(path(number).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return open_fd_ >= 0 && wait_readable(deadline);
    }

    // Reads the picture to its end, which lets the program go on.
    bool drain(clock_type::time_point deadline)
    {
        char buffer[65536];
        while (open_fd_ >= 0) {
            const ssize_t count = read(open_fd_, buffer, sizeof buffer);
            if (count == 0) {
                close_open();
                return true;
            }
            if (count < 0 && !wait_readable(deadline)) {
                return false;
            }
        }
        return false;
    }

private:
    std::string path(int number) const { return directory_ + "/" + picture_name(number); }

    bool wait_readable(clock_type::time_point deadline)
    {
        for (;;) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock_type::now()).count();
            if (left <= 0) {
                return false;
            }
            pollfd waiting = {open_fd_, POLLIN, 0};
            if (poll(&waiting, 1, static_cast<int>(left)) > 0) {
                return true;
            }
        }
    }

    void close_open()
    {
        if (open_fd_ >= 0) {
            close(open_fd_);
            open_fd_ = -1;
        }
    }

    std::string directory_;
    bool ready_ = false;
    int open_fd_ = -1;
};

class ProgramStatistics : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(access(PROGRAM, X_OK), 0) << "run from the build tree's root, where " << PROGRAM << " lies";
        char resolved[PATH_MAX];
        ASSERT_NE(realpath(PROGRAM, resolved), nullptr);
        program_ = resolved;
    }
    std::string program_;
};

// Every emitter pours into at most five columns a frame.
constexpr long PARTICLES_PER_FRAME_MAX = 4 * 5;

TEST_F(ProgramStatistics, APairIsPrintedAfterFrames50And100AndNothingBefore)
{
    for (const loop_case &c : loop_cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames");
        picture_pipes pictures(c.frames + 1 + SPARE_PICTURES);
        ASSERT_TRUE(pictures.ready()) << "no directory of named pipes";
        pipe_ends out, err;
        ASSERT_GE(out.read_fd, 0);
        ASSERT_GE(err.read_fd, 0);
        child_process child;
        // Frames as fast as they go: which frames print is tested here, not their pace.
        const std::vector<std::string> environment =
            environment_with({"SDL_VIDEODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1", "GRITTLE_UNCAPPED=1"});
        ASSERT_TRUE(child.start(program_, environment, out.write_fd, err.write_fd, pictures.directory()));
        out.close_write();
        err.close_write();

        const auto deadline = clock_type::now() + PICTURE_TIMEOUT;
        for (int picture = 1; picture <= c.frames + 1; ++picture) {
            ASSERT_TRUE(pictures.wait_for(picture, deadline))
                << "picture " << picture << " never came"
                << (picture == 1 ? " (does SDL's dummy driver save pictures?)" : "");
            if (picture == c.frames) {
                child.signal(SIGTERM);  // held in the flip of the frame before the last
            }
            ASSERT_TRUE(pictures.drain(deadline)) << "picture " << picture << " never ended";
        }

        std::string printed, errors;
        const auto exit_deadline = clock_type::now() + EXIT_TIMEOUT;
        EXPECT_TRUE(read_to_end(out.read_fd, &printed, exit_deadline)) << "standard output did not end";
        read_to_end(err.read_fd, &errors, exit_deadline);
        int status = 0;
        ASSERT_TRUE(child.wait_exit(EXIT_TIMEOUT, &status)) << "still running after its last frame";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << wait_status_describe(status) << "\n" << errors;

        const std::vector<std::string> lines = lines_of(printed);
        ASSERT_EQ(lines.size(), 2 * c.pairs) << printed;
        ASSERT_TRUE(printed.empty() || printed.back() == '\n') << printed;
        for (std::size_t pair = 0; pair < c.pairs; ++pair) {
            EXPECT_GE(number_after(lines[2 * pair], "FPS: "), 0) << lines[2 * pair];
            const long count = number_after(lines[2 * pair + 1], "Particle count: ");
            EXPECT_GE(count, 1) << lines[2 * pair + 1];
            EXPECT_LE(count, PARTICLES_PER_FRAME_MAX * 50 * static_cast<long>(pair + 1)) << lines[2 * pair + 1];
        }
    }
}

// ---- a reader that stops reading
//
// The statistics go into a pipe that the test has filled and never reads while the
// game runs, as a pager left alone or a stalled log would.

// A full pipe on the program's standard output, filled through an open file of the
// test's own, so that the one the program gets stays blocking.
struct full_pipe {
    pipe_ends pipe;
    std::size_t filled = 0;
    full_pipe()
    {
        const int filler_fd =
            open(("/proc/self/fd/" + std::to_string(pipe.write_fd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (filler_fd >= 0) {
            filled = pipe_fill(filler_fd);
            close(filler_fd);
        }
    }
    // What the pipe holds once its writers are gone, up to the deadline.
    std::string contents(clock_type::time_point deadline)
    {
        std::string text;
        read_to_end(pipe.read_fd, &text, deadline);
        return text;
    }
};

// Frames from the first statistics on: 60 s of them at 60 a second, and beyond any
// buffer of 4 KiB of statistics that would hold them back before writing into the
// pipe (it fills after about 6,000 frames), so that a game that blocks on its output
// stops well short of them. GRITTLE_UNCAPPED lets them run as fast as they go.
constexpr int STALLED_FRAMES = 50 + 60 * 60 + 6600;
constexpr milliseconds STALLED_TIMEOUT{180000};

TEST_F(ProgramStatistics, AReaderThatStopsReadingStopsNeitherTheGameNorItsEnd)
{
    // Picture n + 1 is frame n's: the program is held in the flip of frame STALLED_FRAMES.
    picture_pipes pictures(STALLED_FRAMES + 1, STALLED_FRAMES + 1);
    ASSERT_TRUE(pictures.ready()) << "no directory of pictures";
    full_pipe out;
    pipe_ends err;
    ASSERT_GT(out.filled, 0u);
    ASSERT_GE(err.read_fd, 0);
    child_process child;
    const std::vector<std::string> environment =
        environment_with({"SDL_VIDEODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1", "GRITTLE_UNCAPPED=1"});
    ASSERT_TRUE(child.start(program_, environment, out.pipe.write_fd, err.write_fd, pictures.directory()));
    out.pipe.close_write();
    err.close_write();

    const auto deadline = clock_type::now() + STALLED_TIMEOUT;
    ASSERT_TRUE(pictures.wait_for(STALLED_FRAMES + 1, deadline))
        << "frame " << STALLED_FRAMES << " never came: the game stalled on its output";
    child.signal(SIGTERM);
    ASSERT_TRUE(pictures.drain(deadline));
    int status = 0;
    ASSERT_TRUE(child.wait_exit(EXIT_TIMEOUT, &status)) << "the shutdown stalled on the full pipe";
    std::string errors;
    read_to_end(err.read_fd, &errors, clock_type::now() + EXIT_TIMEOUT);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << wait_status_describe(status) << "\n" << errors;
    EXPECT_EQ(out.contents(clock_type::now() + EXIT_TIMEOUT), std::string(out.filled, FILLER))
        << "the statistics that found the pipe full were written into it after all";
}

struct stop_signal_case { const char *name; int number; };
constexpr stop_signal_case stop_signal_cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};

TEST_F(ProgramStatistics, OneSignalEndsTheGameWithStatusZeroWhileItsOutputIsFull)
{
    // Held in the flip of frame 60, after the statistics of frame 50 found the pipe full.
    constexpr int HELD_PICTURE = 61;
    for (const stop_signal_case &c : stop_signal_cases) {
        SCOPED_TRACE(c.name);
        picture_pipes pictures(HELD_PICTURE + 1, HELD_PICTURE);
        ASSERT_TRUE(pictures.ready()) << "no directory of pictures";
        full_pipe out;
        pipe_ends err;
        ASSERT_GT(out.filled, 0u);
        child_process child;
        ASSERT_TRUE(child.start(program_, environment_with({"SDL_VIDEODRIVER=dummy", "SDL_VIDEO_DUMMY_SAVE_FRAMES=1"}),
                                out.pipe.write_fd, err.write_fd, pictures.directory()));
        out.pipe.close_write();
        err.close_write();

        const auto deadline = clock_type::now() + PICTURE_TIMEOUT;
        ASSERT_TRUE(pictures.wait_for(HELD_PICTURE, deadline)) << "frame " << HELD_PICTURE - 1 << " never came";
        child.signal(c.number);
        ASSERT_TRUE(pictures.drain(deadline));
        // The frame after it, which sees the quit, flips once more.
        if (pictures.wait_for(HELD_PICTURE + 1, clock_type::now() + EXIT_TIMEOUT)) {
            pictures.drain(clock_type::now() + EXIT_TIMEOUT);
        }
        int status = 0;
        ASSERT_TRUE(child.wait_exit(EXIT_TIMEOUT, &status)) << "still running after one " << c.name;
        std::string errors;
        read_to_end(err.read_fd, &errors, clock_type::now() + EXIT_TIMEOUT);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << wait_status_describe(status) << "\n" << errors;
        EXPECT_EQ(out.contents(clock_type::now() + EXIT_TIMEOUT), std::string(out.filled, FILLER));
    }
}

}  // namespace
