// test_display.cpp: the renderer's fills, cell writes, locking and pixel addressing, read back from real surfaces.
#include "support.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>

#include <SDL.h>

#include "display.h"

// ---- The renderer's SDL calls, observed
//
// These definitions in the test program take the place of the library's for the
// renderer: the linker binds the program's own calls to them. Each records the
// call and passes it on to SDL. A test can make the nth lock fail, and can leave
// the fills out so that only the renderer's own pixel writes reach the surface.
namespace observed {

struct fill_call {
    SDL_Rect rectangle;
    Uint32 color;
};

std::vector<fill_call> fills;
// One letter per call in order: F fill, L lock, U unlock, X failed lock.
std::string calls;
bool recording = false;
bool fills_performed = true;
int lock_failing = 0;   // the lock (counted from 1) that fails; 0: none
int locks = 0;

void reset()
{
    fills.clear();
    calls.clear();
    recording = false;
    fills_performed = true;
    lock_failing = 0;
    locks = 0;
}

template <typename function>
function library_function(const char *name)
{
    return reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
}

}  // namespace observed

extern "C" int SDL_FillRect(SDL_Surface *dst, SDL_Rect *dstrect, Uint32 color)
{
    using function = int (*)(SDL_Surface *, SDL_Rect *, Uint32);
    static const function library = observed::library_function<function>("SDL_FillRect");
    if (observed::recording) {
        observed::fills.push_back({dstrect != nullptr ? *dstrect : SDL_Rect{}, color});
        observed::calls += 'F';
        if (!observed::fills_performed) {
            return 0;
        }
    }
    return library(dst, dstrect, color);
}

extern "C" int SDL_LockSurface(SDL_Surface *surface)
{
    using function = int (*)(SDL_Surface *);
    static const function library = observed::library_function<function>("SDL_LockSurface");
    if (observed::recording) {
        ++observed::locks;
        if (observed::locks == observed::lock_failing) {
            observed::calls += 'X';
            return -1;
        }
        observed::calls += 'L';
    }
    return library(surface);
}

extern "C" void SDL_UnlockSurface(SDL_Surface *surface)
{
    using function = void (*)(SDL_Surface *);
    static const function library = observed::library_function<function>("SDL_UnlockSurface");
    if (observed::recording) {
        observed::calls += 'U';
    }
    library(surface);
}

namespace {

// No element's colour: a pixel that still shows it was written by nobody.
constexpr std::uint16_t SENTINEL = 0xa5a5;
constexpr std::uint8_t SENTINEL_BYTE = 0xa5;

std::uint16_t pixel_get(const SDL_Surface *surface, int x, int y)
{
    std::uint16_t value;
    std::memcpy(&value, static_cast<const std::uint8_t *>(surface->pixels) + y * surface->pitch + x * 2, sizeof value);
    return value;
}

void surface_paint(SDL_Surface *surface, std::uint16_t color)
{
    for (int y = 0; y < FIELD_HEIGHT; ++y) {
        for (int x = 0; x < FIELD_WIDTH; ++x) {
            std::memcpy(static_cast<std::uint8_t *>(surface->pixels) + y * surface->pitch + x * 2, &color,
                        sizeof color);
        }
    }
}

using picture = std::vector<std::uint16_t>;  // row-major, 320 x 240

picture surface_picture(const SDL_Surface *surface)
{
    picture pixels;
    for (int y = 0; y < FIELD_HEIGHT; ++y) {
        for (int x = 0; x < FIELD_WIDTH; ++x) {
            pixels.push_back(pixel_get(surface, x, y));
        }
    }
    return pixels;
}

// What a correct drawing shows: every pixel in the colour of its cell's element.
picture field_picture()
{
    picture pixels;
    for (int y = 0; y < FIELD_HEIGHT; ++y) {
        for (int x = 0; x < FIELD_WIDTH; ++x) {
            pixels.push_back(particle_color_get(sandbox_particle_get(x, y)));
        }
    }
    return pixels;
}

::testing::AssertionResult pictures_equal(const picture &actual, const picture &expected)
{
    int differing = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i] && differing++ == 0) {
            first = i;
        }
    }
    if (differing == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << differing << " pixels differ, the first at (" << first % FIELD_WIDTH
                                         << ", " << first / FIELD_WIDTH << "): " << actual[first] << ", expected "
                                         << expected[first];
}

// As pictures_equal, for what the renderer writes on its own, with the fills left out.
// Where `expected` keeps the sentinel the pixel may also show its sector's fill
// colour, if its cell has that colour and the sector is drawn cell by cell: such a
// write repeats what the fill has put there first and changes no pixel of the drawing.
// The sectors the fill alone paints, uniform and unchanged, stay untouched.
::testing::AssertionResult own_writes_equal(const picture &actual, const picture &expected)
{
    picture allowed = expected;
    for (int y = 0; y < FIELD_HEIGHT; ++y) {
        for (int x = 0; x < FIELD_WIDTH; ++x) {
            const sandbox_sector &sector = *sandbox_sector_containing_particle_get(x, y);
            const std::uint16_t fill = sector.dominant_element->color;
            const std::size_t i = static_cast<std::size_t>(y * FIELD_WIDTH + x);
            const bool drawn = !sector.uniform_flag || sector.changed_flag;
            if (expected[i] == SENTINEL && actual[i] == fill && drawn &&
                particle_color_get(sandbox_particle_get(x, y)) == fill) {
                allowed[i] = fill;
            }
        }
    }
    return pictures_equal(actual, allowed);
}

// The first `count` recorded fills, checked against the sectors: each lies inside the
// field, no two cover the same pixel, each paints every sector it covers in the colour
// of that sector's dominant element, and together they cover every pixel of the
// first `sectors` sectors (in sector order) but those of `unfilled`, and none of the
// later ones. The renderer may merge the fills of neighbouring sectors of one colour,
// so a fill can span many.
::testing::AssertionResult fills_follow_the_sectors(std::size_t count, int sectors,
                                                    const std::vector<int> &unfilled = {})
{
    std::vector<int> covering(FIELD_WIDTH * FIELD_HEIGHT, -1);
    for (std::size_t f = 0; f < count; ++f) {
        const SDL_Rect &r = observed::fills[f].rectangle;
        if (r.x < 0 || r.y < 0 || r.w == 0 || r.h == 0 || r.x + r.w > FIELD_WIDTH || r.y + r.h > FIELD_HEIGHT) {
            return ::testing::AssertionFailure() << "fill " << f << " (" << r.x << ", " << r.y << ", " << r.w << " x "
                                                 << r.h << ") is not a rectangle inside the field";
        }
        for (int y = r.y; y < r.y + r.h; ++y) {
            for (int x = r.x; x < r.x + r.w; ++x) {
                const int sector = (y / SECTOR_SIZE) * SECTOR_COLUMNS + x / SECTOR_SIZE;
                int &by = covering[y * FIELD_WIDTH + x];
                if (by >= 0) {
                    return ::testing::AssertionFailure()
                           << "fills " << by << " and " << f << " both cover (" << x << ", " << y << ")";
                }
                by = static_cast<int>(f);
                if (sector >= sectors) {
                    return ::testing::AssertionFailure()
                           << "fill " << f << " covers sector " << sector << ", which may not be filled yet";
                }
                const std::uint16_t dominant = sandbox_sectors[sector].dominant_element->color;
                if (observed::fills[f].color != dominant) {
                    return ::testing::AssertionFailure() << "fill " << f << " paints sector " << sector << " in "
                                                         << observed::fills[f].color << ", not in " << dominant;
                }
            }
        }
    }
    for (int y = 0; y < FIELD_HEIGHT; ++y) {
        for (int x = 0; x < FIELD_WIDTH; ++x) {
            const int sector = (y / SECTOR_SIZE) * SECTOR_COLUMNS + x / SECTOR_SIZE;
            const bool filled = covering[y * FIELD_WIDTH + x] >= 0;
            const bool to_fill = std::find(unfilled.begin(), unfilled.end(), sector) == unfilled.end();
            if (sector < sectors && filled != to_fill) {
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ") of sector " << sector
                                                     << (to_fill ? " is not filled" : " is filled");
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Every recorded fill, which must have covered the whole field.
::testing::AssertionResult fills_follow_the_sectors()
{
    return fills_follow_the_sectors(observed::fills.size(), SECTORS_MAX);
}

// The recorded calls on a surface that must be locked: one lock per sector of
// `locked`, in that order, each released by the very next call, so that no fill
// happens under a lock; at each lock the fills so far cover exactly the sectors up
// to and including the locked one, so that a failure there leaves the later ones
// untouched. A failed lock must be the last call; without one, the fills cover the field.
::testing::AssertionResult locks_follow_the_sectors(const std::vector<int> &locked)
{
    const std::string &calls = observed::calls;
    std::size_t fills = 0;
    std::size_t locks = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == 'F') {
            ++fills;
            continue;
        }
        if (calls[i] == 'U') {
            return ::testing::AssertionFailure() << "call " << i << " unlocks an unlocked surface: " << calls;
        }
        if (locks == locked.size()) {
            return ::testing::AssertionFailure() << "more than " << locked.size() << " locks: " << calls;
        }
        const int sector = locked[locks++];
        const ::testing::AssertionResult filled = fills_follow_the_sectors(fills, sector + 1);
        if (!filled) {
            return ::testing::AssertionFailure() << "at the lock of sector " << sector << ": " << filled.message();
        }
        if (calls[i] == 'X') {
            if (i + 1 != calls.size()) {
                return ::testing::AssertionFailure() << "calls after the failed lock: " << calls;
            }
            return ::testing::AssertionSuccess();
        }
        if (i + 1 == calls.size() || calls[i + 1] != 'U') {
            return ::testing::AssertionFailure()
                   << "the lock of sector " << sector << " is not released next: " << calls;
        }
        ++i;
    }
    if (locks != locked.size()) {
        return ::testing::AssertionFailure() << locks << " locks instead of " << locked.size() << ": " << calls;
    }
    return fills_follow_the_sectors();
}

// The colour of the recorded fill that covers field pixel (x, y); SENTINEL if none does.
std::uint32_t fill_color_at(int x, int y)
{
    for (const observed::fill_call &fill : observed::fills) {
        const SDL_Rect &r = fill.rectangle;
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
            return fill.color;
        }
    }
    return SENTINEL;
}

// A 320 x 240 RGB565 surface over a buffer of the test's own, every byte of which
// starts as SENTINEL_BYTE. It becomes the renderer's screen, and the catalogue is
// built on it; the previous screen comes back when it goes.
class own_surface {
public:
    own_surface(int pitch, bool must_lock) : buffer_(static_cast<std::size_t>(pitch) * FIELD_HEIGHT, SENTINEL_BYTE)
    {
        surface_ = SDL_CreateRGBSurfaceFrom(buffer_.data(), FIELD_WIDTH, FIELD_HEIGHT, 16, pitch, 0xf800, 0x07e0,
                                            0x001f, 0);
        if (surface_ == nullptr) {
            return;
        }
        if (must_lock) {
            // What the handheld's video surface carries, and what makes SDL_MUSTLOCK hold.
            surface_->flags |= SDL_HWSURFACE;
        }
        previous_ = screen;
        sandbox_display_init(surface_, FIELD_WIDTH, FIELD_HEIGHT);
        sandbox_init(surface_->format);
    }
    ~own_surface()
    {
        if (surface_ != nullptr) {
            sandbox_display_init(previous_, FIELD_WIDTH, FIELD_HEIGHT);
            surface_->flags &= ~SDL_HWSURFACE;
            SDL_FreeSurface(surface_);
        }
    }
    SDL_Surface *surface() const { return surface_; }
    std::vector<std::uint8_t> &bytes() { return buffer_; }

private:
    std::vector<std::uint8_t> buffer_;
    SDL_Surface *surface_ = nullptr;
    SDL_Surface *previous_ = nullptr;
};

class DisplayTest : public FieldTest {
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        observed::reset();
        for (const element &e : elements) {
            ASSERT_NE(e.color, SENTINEL) << "the sentinel must be no element's colour";
        }
        surface_paint(screen, SENTINEL);
    }
    void TearDown() override
    {
        observed::reset();
        FieldTest::TearDown();
    }

    // One update with its SDL calls recorded.
    static void update_observed(bool fills_performed)
    {
        observed::fills.clear();
        observed::calls.clear();
        observed::locks = 0;
        observed::fills_performed = fills_performed;
        observed::recording = true;
        sandbox_display_update();
        observed::recording = false;
    }
};

// ---- A fresh empty field

TEST_F(DisplayTest, EmptyFieldIsOneFillOfTheWholeFieldAndNoPixelWrite)
{
    // Written behind the summaries' back: a renderer that looked at the cells of a
    // fresh uniform sector would draw this sand.
    for (int y = 0; y < FIELD_HEIGHT; ++y) {
        for (int x = 0; x < FIELD_WIDTH; ++x) {
            *sandbox_cell_get(x, y) = ELEMENT_SAND;
        }
    }

    update_observed(false);
    EXPECT_TRUE(pictures_equal(surface_picture(screen), picture(FIELD_WIDTH * FIELD_HEIGHT, SENTINEL)))
        << "without the fills not one pixel may be written";
    EXPECT_EQ(observed::calls, "F");
    ASSERT_EQ(observed::fills.size(), 1u);
    const SDL_Rect &r = observed::fills[0].rectangle;
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.w, FIELD_WIDTH);
    EXPECT_EQ(r.h, FIELD_HEIGHT);
    EXPECT_EQ(observed::fills[0].color, elements[ELEMENT_NOTHING].color);

    update_observed(true);
    EXPECT_TRUE(pictures_equal(surface_picture(screen),
                               picture(FIELD_WIDTH * FIELD_HEIGHT, elements[ELEMENT_NOTHING].color)))
        << "the fill alone covers the whole surface";
}

// ---- Sectors drawn cell by cell

struct sector_case {
    const char *what;
    void (*paint)();                 // writes the cells, through the grid operations
    bool refreshed;                  // the summaries refreshed afterwards, as a frame step leaves them
    int sector;
    std::uint8_t uniform_flag;       // the summary the renderer then sees
    std::uint8_t changed_flag;
    std::uint32_t fill_element;      // the sector's dominant element, whose colour fills it
    std::uint32_t written_element;   // the sector's cells of this element are the only pixels written
    // Its sector row holds sectors of other colours, so that one fill cannot paint the
    // row: without a lock the sector then takes no fill, and all its cells are written.
    bool whole;
};

const sector_case sector_cases[] = {
    {"one sand cell among nothing",
     [] { sandbox_particle_init(17, 33, element_sand_ptr); },
     true, 41, 0, 0, ELEMENT_NOTHING, ELEMENT_SAND, false},
    {"128 water and 128 oil: the tie goes to oil, every water cell is written",
     [] {
         for (int y = 112; y < 128; ++y) {
             for (int x = 80; x < 96; ++x) {
                 sandbox_particle_set(x, y, (x + y) % 2 == 0 ? ELEMENT_WATER : ELEMENT_OIL);
             }
         }
     },
     true, 145, 0, 0, ELEMENT_OIL, ELEMENT_WATER, true},
    {"uniform and changed: a wall sector written since its refresh is visited",
     [] {
         field_fill(304, 224, 319, 239, ELEMENT_WALL);
         sandbox_sectors_update();
         sandbox_particle_set(304, 224, ELEMENT_NOTHING);
         sandbox_particle_set(311, 230, ELEMENT_WALL);
         sandbox_particle_set(319, 239, ELEMENT_NOTHING);
     },
     false, 299, 1, 1, ELEMENT_WALL, ELEMENT_NOTHING, true},
    {"salt coloured like sand: only the water cells differ from the sand fill",
     [] {
         elements[ELEMENT_SALT].color = elements[ELEMENT_SAND].color;
         field_fill(0, 16, 15, 23, ELEMENT_SAND);
         field_fill(0, 24, 15, 29, ELEMENT_SALT);
         field_fill(0, 30, 15, 31, ELEMENT_WATER);
     },
     true, 20, 0, 0, ELEMENT_SAND, ELEMENT_WATER, true},
    {"flagged cells: the moved and transformed flags take no part in the colour",
     [] {
         for (int x = 240; x < 256; ++x) {
             sandbox_particle_set(x, 200, ELEMENT_NOTHING | PARTICLE_TRANSFORMED_FLAG);
             sandbox_particle_set(x, 201 + x % 2, ELEMENT_SAND | (x % 3 == 0 ? PARTICLE_MOVED_FLAG : 0));
         }
     },
     true, 255, 0, 0, ELEMENT_NOTHING, ELEMENT_SAND, false},
};

TEST_F(DisplayTest, MixedOrOutdatedSectorsWriteEveryCellThatDiffersFromTheFill)
{
    for (const sector_case &c : sector_cases) {
        SCOPED_TRACE(c.what);
        sandbox_init(screen->format);
        c.paint();
        if (c.refreshed) {
            sandbox_sectors_update();
        }
        const sandbox_sector &sector = sandbox_sectors[c.sector];
        ASSERT_EQ(sector.uniform_flag, c.uniform_flag);
        ASSERT_EQ(sector.changed_flag, c.changed_flag);
        EXPECT_EQ(sector.dominant_element, &elements[c.fill_element]);

        picture written(FIELD_WIDTH * FIELD_HEIGHT, SENTINEL);
        for (int y = sector.y; y < sector.y + sector.height; ++y) {
            for (int x = sector.x; x < sector.x + sector.width; ++x) {
                const particle p = sandbox_particle_get(x, y);
                if (c.whole || particle_element_index(p) == c.written_element) {
                    written[y * FIELD_WIDTH + x] = particle_color_get(p);
                }
            }
        }
        surface_paint(screen, SENTINEL);
        update_observed(false);
        if (c.whole) {
            EXPECT_TRUE(pictures_equal(surface_picture(screen), written)) << "every cell of the sector written";
            EXPECT_TRUE(fills_follow_the_sectors(observed::fills.size(), SECTORS_MAX, {c.sector}));
        } else {
            EXPECT_TRUE(own_writes_equal(surface_picture(screen), written)) << "the pixels written one by one";
            EXPECT_TRUE(fills_follow_the_sectors());
            EXPECT_EQ(fill_color_at(sector.x, sector.y), elements[c.fill_element].color);
        }
        EXPECT_EQ(observed::calls, std::string(observed::fills.size(), 'F')) << "this surface needs no lock";

        update_observed(true);
        EXPECT_TRUE(pictures_equal(surface_picture(screen), field_picture())) << "the whole drawing";
    }
}

// ---- Locking

constexpr int UNPADDED_PITCH = FIELD_WIDTH * 2;

TEST_F(DisplayTest, TheSurfaceIsLockedAroundTheCellsOfEachVisitedSectorOnly)
{
    own_surface own(UNPADDED_PITCH, true);
    ASSERT_NE(own.surface(), nullptr) << SDL_GetError();
    ASSERT_TRUE(SDL_MUSTLOCK(screen));

    update_observed(true);
    EXPECT_TRUE(locks_follow_the_sectors({})) << "an empty field takes no lock";

    sandbox_particle_init(5, 5, element_sand_ptr);
    sandbox_particle_init(170, 20, element_water_ptr);
    sandbox_particle_init(319, 239, element_oil_ptr);
    sandbox_sectors_update();
    update_observed(true);
    EXPECT_TRUE(locks_follow_the_sectors({0, 30, 299}));
    EXPECT_TRUE(pictures_equal(surface_picture(screen), field_picture()));
}

// A failed lock ends the update where it is: the sectors before are drawn, the
// failing one has its fill only, the later ones keep what the surface held.
TEST_F(DisplayTest, AFailedLockEndsTheUpdateAtOnce)
{
    own_surface own(UNPADDED_PITCH, true);
    ASSERT_NE(own.surface(), nullptr) << SDL_GetError();
    sandbox_particle_init(170, 5, element_sand_ptr);   // sector 10
    sandbox_particle_init(5, 20, element_sand_ptr);    // sector 20
    sandbox_particle_init(170, 20, element_sand_ptr);  // sector 30
    sandbox_sectors_update();

    observed::lock_failing = 2;
    update_observed(true);
    EXPECT_TRUE(locks_follow_the_sectors({10, 20}))
        << "no unlock after the failure and no fill of the sectors after it";
    EXPECT_EQ(observed::calls.back(), 'X');

    picture expected = field_picture();
    expected[20 * FIELD_WIDTH + 5] = elements[ELEMENT_NOTHING].color;
    for (int i = 21; i < SECTORS_MAX; ++i) {
        const sandbox_sector &sector = sandbox_sectors[i];
        for (int y = sector.y; y < sector.y + sector.height; ++y) {
            for (int x = sector.x; x < sector.x + sector.width; ++x) {
                expected[y * FIELD_WIDTH + x] = SENTINEL;
            }
        }
    }
    EXPECT_TRUE(pictures_equal(surface_picture(screen), expected));

    observed::lock_failing = 0;
    update_observed(true);
    EXPECT_TRUE(locks_follow_the_sectors({10, 20, 30})) << "the next update starts again at sector 0";
    EXPECT_TRUE(pictures_equal(surface_picture(screen), field_picture()));
}

// ---- Fills shared by neighbouring sectors

struct expected_fill {
    int x, y, width, height;
    std::uint32_t element;
};

struct merge_case {
    const char *what;
    void (*paint)();
    bool must_lock;
    std::vector<expected_fill> fills;  // in the order made
    const char *calls;
};

// Wall over the left half of sector row 5, and a grain of sand in the nothing of that
// row's column 12.
void wall_over_half_a_row_and_a_grain_beside_it()
{
    field_fill(0, 80, 159, 95, ELEMENT_WALL);
    sandbox_particle_init(200, 85, element_sand_ptr);
}

const merge_case merge_cases[] = {
    {"an empty field", [] {}, false, {{0, 0, 320, 240, ELEMENT_NOTHING}}, "F"},
    {"a wall across sector row 5 parts the rows of nothing above and below it",
     [] { field_fill(0, 80, 319, 95, ELEMENT_WALL); }, false,
     {{0, 0, 320, 80, ELEMENT_NOTHING}, {0, 80, 320, 16, ELEMENT_WALL}, {0, 96, 320, 144, ELEMENT_NOTHING}}, "FFF"},
    {"a wall over half of sector row 5: that row takes a fill for each run",
     [] { field_fill(0, 80, 159, 95, ELEMENT_WALL); }, false,
     {{0, 0, 320, 80, ELEMENT_NOTHING},
      {0, 80, 160, 16, ELEMENT_WALL},
      {160, 80, 160, 16, ELEMENT_NOTHING},
      {0, 96, 320, 144, ELEMENT_NOTHING}},
     "FFFF"},
    {"salt coloured like sand: sectors of either share the fill",
     [] {
         elements[ELEMENT_SALT].color = elements[ELEMENT_SAND].color;
         field_fill(0, 0, 159, 239, ELEMENT_SAND);
         field_fill(160, 0, 319, 239, ELEMENT_SALT);
     },
     false, {{0, 0, 320, 240, ELEMENT_SAND}}, "F"},
    {"one mixed sector leaves the one fill whole where no lock is needed",
     [] { sandbox_particle_init(17, 33, element_sand_ptr); }, false, {{0, 0, 320, 240, ELEMENT_NOTHING}}, "F"},
    // Its sector row has fills of two colours; with no lock to order, the mixed sector
    // (column 12) has all its cells written and no fill, and the row's fills skip it.
    {"a mixed sector in a row of two colours takes no fill where no lock is needed",
     wall_over_half_a_row_and_a_grain_beside_it,
     false,
     {{0, 0, 320, 80, ELEMENT_NOTHING},
      {0, 80, 160, 16, ELEMENT_WALL},
      {160, 80, 32, 16, ELEMENT_NOTHING},
      {208, 80, 112, 16, ELEMENT_NOTHING},
      {0, 96, 320, 144, ELEMENT_NOTHING}},
     "FFFFF"},
    {"a mixed sector in a row of two colours on a surface that must be locked",
     wall_over_half_a_row_and_a_grain_beside_it,
     true,
     {{0, 0, 320, 80, ELEMENT_NOTHING},
      {0, 80, 160, 16, ELEMENT_WALL},
      {160, 80, 48, 16, ELEMENT_NOTHING},
      {208, 80, 112, 16, ELEMENT_NOTHING},
      {0, 96, 320, 144, ELEMENT_NOTHING}},
     "FFFLUFF"},
    // Its fill ends the rows above, its sector row's fill ends at it, and its lock
    // comes next; the rest of its row and the rows below follow.
    {"one mixed sector on a surface that must be locked",
     [] { sandbox_particle_init(17, 33, element_sand_ptr); }, true,
     {{0, 0, 320, 32, ELEMENT_NOTHING},
      {0, 32, 32, 16, ELEMENT_NOTHING},
      {32, 32, 288, 16, ELEMENT_NOTHING},
      {0, 48, 320, 192, ELEMENT_NOTHING}},
     "FFLUFF"},
};

// What the renderer must write itself: the cells whose colour differs from that of
// their sector's dominant element.
picture written_picture()
{
    picture pixels(FIELD_WIDTH * FIELD_HEIGHT, SENTINEL);
    for (int y = 0; y < FIELD_HEIGHT; ++y) {
        for (int x = 0; x < FIELD_WIDTH; ++x) {
            const std::uint16_t color = particle_color_get(sandbox_particle_get(x, y));
            if (color != sandbox_sector_containing_particle_get(x, y)->dominant_element->color) {
                pixels[y * FIELD_WIDTH + x] = color;
            }
        }
    }
    return pixels;
}

TEST_F(DisplayTest, NeighbouringSectorsOfOneColourShareAFill)
{
    for (const merge_case &c : merge_cases) {
        SCOPED_TRACE(c.what);
        own_surface own(UNPADDED_PITCH, c.must_lock);
        ASSERT_NE(own.surface(), nullptr) << SDL_GetError();
        ASSERT_EQ(SDL_MUSTLOCK(screen), c.must_lock);
        c.paint();
        sandbox_sectors_update();

        surface_paint(screen, SENTINEL);
        update_observed(false);
        EXPECT_EQ(observed::calls, c.calls);
        ASSERT_EQ(observed::fills.size(), c.fills.size());
        for (std::size_t i = 0; i < c.fills.size(); ++i) {
            SCOPED_TRACE("fill " + std::to_string(i));
            const SDL_Rect &r = observed::fills[i].rectangle;
            const expected_fill &e = c.fills[i];
            EXPECT_EQ(r.x, e.x);
            EXPECT_EQ(r.y, e.y);
            EXPECT_EQ(r.w, e.width);
            EXPECT_EQ(r.h, e.height);
            EXPECT_EQ(observed::fills[i].color, elements[e.element].color);
        }
        EXPECT_TRUE(own_writes_equal(surface_picture(screen), written_picture())) << "the pixels written one by one";

        update_observed(true);
        EXPECT_TRUE(pictures_equal(surface_picture(screen), field_picture())) << "the whole drawing";
    }
}

// ---- Addressing by the surface's pitch

// Wider than the 640 bytes of a row's pixels, as a surface with padded rows has.
constexpr int PADDED_PITCH = 704;

TEST_F(DisplayTest, EveryRowLandsAtItsPitchAndThePaddingStaysUntouched)
{
    own_surface own(PADDED_PITCH, false);
    ASSERT_NE(own.surface(), nullptr) << SDL_GetError();
    ASSERT_EQ(own.surface()->pitch, PADDED_PITCH);
    // A cell on every row, so that every row has a pixel of the renderer's own.
    for (int y = 0; y < FIELD_HEIGHT; ++y) {
        sandbox_particle_init(y * (FIELD_WIDTH - 1) / (FIELD_HEIGHT - 1), y, element_sand_ptr);
    }
    sandbox_particle_init(0, 0, element_water_ptr);
    sandbox_particle_init(FIELD_WIDTH - 1, 0, element_oil_ptr);
    sandbox_particle_init(0, FIELD_HEIGHT - 1, element_salt_ptr);
    sandbox_sectors_update();

    update_observed(true);
    const std::vector<std::uint8_t> &bytes = own.bytes();
    int wrong_pixels = 0, touched_padding = 0;
    for (int y = 0; y < FIELD_HEIGHT; ++y) {
        for (int x = 0; x < FIELD_WIDTH; ++x) {
            std::uint16_t value;
            std::memcpy(&value, &bytes[y * PADDED_PITCH + x * 2], sizeof value);
            wrong_pixels += value != particle_color_get(sandbox_particle_get(x, y));
        }
        for (int offset = FIELD_WIDTH * 2; offset < PADDED_PITCH; ++offset) {
            touched_padding += bytes[y * PADDED_PITCH + offset] != SENTINEL_BYTE;
        }
    }
    EXPECT_EQ(wrong_pixels, 0);
    EXPECT_EQ(touched_padding, 0);
}

struct write_case {
    const char *what;
    void (*write)();
    int offset;                  // byte offset of the first byte written
    std::vector<std::uint8_t> expected;  // the bytes there, in memory order
};

std::vector<std::uint8_t> bytes_of_16(std::uint16_t value)
{
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

std::vector<std::uint8_t> bytes_of_32(std::uint32_t value)
{
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

TEST_F(DisplayTest, PixelFunctionsWriteAtTheirAddressAndNowhereElse)
{
    const write_case cases[] = {
        {"one pixel", [] { screen_pixel_set(5, 7, 0xbeef); }, 7 * PADDED_PITCH + 5 * 2, bytes_of_16(0xbeef)},
        {"the last pixel", [] { screen_pixel_set(319, 239, 0x1234); }, 239 * PADDED_PITCH + 319 * 2,
         bytes_of_16(0x1234)},
        {"a raw pair at the start of a row", [] { screen_raw_set_pixels(0, 1, 0x89abcdef); }, 1 * PADDED_PITCH,
         bytes_of_32(0x89abcdef)},
        {"a raw pair ending the last row", [] { screen_raw_set_pixels(318, 239, 0x12345678); },
         239 * PADDED_PITCH + 318 * 2, bytes_of_32(0x12345678)},
    };
    for (const write_case &c : cases) {
        SCOPED_TRACE(c.what);
        own_surface own(PADDED_PITCH, false);
        ASSERT_NE(own.surface(), nullptr) << SDL_GetError();
        std::vector<std::uint8_t> expected = own.bytes();
        std::memcpy(&expected[c.offset], c.expected.data(), c.expected.size());
        c.write();
        const auto difference = std::mismatch(expected.begin(), expected.end(), own.bytes().begin());
        EXPECT_TRUE(difference.first == expected.end())
            << "first differing byte at offset " << difference.first - expected.begin();
    }
}

TEST_F(DisplayTest, RectangleFillCoversItsRectangleOnly)
{
    own_surface own(PADDED_PITCH, false);
    ASSERT_NE(own.surface(), nullptr) << SDL_GetError();
    screen_rectangle_fill(300, 230, 20, 10, 0x4321);
    int wrong = 0;
    for (int y = 0; y < FIELD_HEIGHT; ++y) {
        for (int x = 0; x < FIELD_WIDTH; ++x) {
            const bool inside = x >= 300 && y >= 230;
            wrong += pixel_get(own.surface(), x, y) != (inside ? 0x4321 : SENTINEL);
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

// ---- The precondition

TEST(DisplayDeathTest, AMissingSurfaceStops)
{
    EXPECT_DEATH(sandbox_display_init(nullptr, FIELD_WIDTH, FIELD_HEIGHT),
                 "display\\.cpp:[0-9]+: .*sandbox_display_init.*Assertion `surface_ptr != 0' failed");
}

namespace {

// A cell beyond the catalogue, written into a sector that is then drawn cell by cell,
// in either cell of a pair, in the first and the last row. The flags are no part of
// the index, and an index that a byte or a half word would cut down to an element's
// must stop the drawing as surely as 10 does.
struct stray_cell_case { const char *what; std::int32_t x, y; particle p; };
const stray_cell_case stray_cell_cases[] = {
    {"one past the last element, first cell of a pair, top row", 32, 16, ELEMENTS_MAX},
    {"with both flags, second cell of a pair, bottom row", 47, 31,
     ELEMENTS_MAX | PARTICLE_MOVED_FLAG | PARTICLE_TRANSFORMED_FLAG},
    {"256, nothing in a byte", 41, 20, 0x100},
    {"65539, water in a half word", 318, 239, 0x10003},
    {"the largest index", 319, 224, PARTICLE_INDEX_MASK},
};

using DisplayCellDeathTest = FieldTest;

}  // namespace

TEST_F(DisplayCellDeathTest, AnIndexBeyondTheCatalogueStopsTheDrawing)
{
    const char *const report = "display\\.cpp:[0-9]+: .*Assertion `index < ELEMENTS_MAX' failed";
    for (const stray_cell_case &c : stray_cell_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(
            {
                sandbox_particle_set(c.x, c.y, c.p);
                sandbox_display_update();
            },
            report);
    }
}
