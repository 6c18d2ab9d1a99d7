#!/usr/bin/python3
"""desktop.py: plays the built game in a real X server and checks what the player sees.

Each session starts a private Xvfb, starts the game in it through scripts/run (so the
window is the one `make run` gives: three times larger, nearest-neighbour pixels), drives
it with real key presses and pointer motion and reads the window back. Every check waits
for what it expects to see, up to a time-out, so it holds on slow and fast machines.

    desktop.py --program build/grittle --colours build/tests/grittle-colours \
        --run-script scripts/run --virtual-pad build/tests/libgrittle-virtual-pad.so \
        [--artefacts DIR] [--scene docs/screenshot.png]
        [--emulator /usr/bin/qemu-aarch64 --time-scale 4]

The gamepad session preloads the virtual pad into the game, which SDL 2 then shows as a
game controller in joystick 0, and plays it through a pipe.

With --scene it builds a scene with the pen and the emitters instead and saves a
screenshot of it (the README's picture). With --emulator the game and the colour tool
were built for another machine and run under that emulator, and every wait, hold and
deadline is --time-scale times longer.
"""

import argparse
import os
import re
import shlex
import signal
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (FIELD_HEIGHT, FIELD_WIDTH, Classifier, Failure, Game, Input,  # noqa: E402
                      OtherWindow, VirtualPad, Window, XServer, load_palette)

SCALE = 3            # the window scaling that scripts/run asks for
PEN_RADIUS = 2       # the pen's radius at start-up

# The emitters: element and centre column. Each pours into the columns centre - 2 .. centre + 1.
EMITTERS = (("sand", 64), ("water", 128), ("oil", 192), ("salt", 256))
# How far a falling stream's particles may drift sideways in the upper part of the field.
STREAM_DRIFT = 24

# Keypad keys: SDL maps the keypad's key codes to its keypad symbols whatever NumLock
# says, so xdotool's KP_6 and KP_Right (the same key, with and without NumLock) both
# reach the game as keypad 6.
KEYPAD_RIGHT = "KP_6"
KEYPAD_DOWN = "KP_Down"

# Every wait, hold and deadline is this many times longer (set from --time-scale).
TIME_SCALE = 1.0
# The game runs under an emulator (set from --emulator).
EMULATED = False


def scaled(seconds):
    return seconds * TIME_SCALE


# --- geometry ---

def disc(cx, cy, radius):
    return {(x, y)
            for x in range(max(0, cx - radius), min(cx + radius, FIELD_WIDTH - 1) + 1)
            for y in range(max(0, cy - radius), min(cy + radius, FIELD_HEIGHT - 1) + 1)
            if (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2}


def stroke(x0, y0, x1, y1, radius):
    """The cells a straight horizontal or vertical pen stroke covers: a disc at every cell of it."""
    assert x0 == x1 or y0 == y1
    cells = set()
    for x in range(min(x0, x1), max(x0, x1) + 1):
        for y in range(min(y0, y1), max(y0, y1) + 1):
            cells |= disc(x, y, radius)
    return cells


def describe(cells, limit=8):
    cells = sorted(cells, key=lambda c: (c[1], c[0]))
    text = ", ".join("(%d, %d)" % c for c in cells[:limit])
    return text + (" and %d more" % (len(cells) - limit) if len(cells) > limit else "")


def difference(seen, expected):
    """None when the two cell sets are equal, else what differs."""
    if seen == expected:
        return None
    missing, extra = expected - seen, seen - expected
    parts = []
    if missing:
        parts.append("%d cells missing: %s" % (len(missing), describe(missing)))
    if extra:
        parts.append("%d cells too many: %s" % (len(extra), describe(extra)))
    return "; ".join(parts)


# --- a session: one X server, one run of the game ---

class Session:
    def __init__(self, options, classifier, name, with_pad=False):
        self.options = options
        self.name = name
        self.server = None
        self.game = None
        if with_pad and not options.virtual_pad:
            raise Failure("the gamepad session needs --virtual-pad")
        self.pad = VirtualPad(options.virtual_pad) if with_pad else None
        artefacts = options.artefacts
        try:
            self.server = XServer(os.path.join(artefacts, name + "-xvfb.log"))
            settings = dict(SESSION_SETTINGS.get(name, {}))
            settings.update(self.pad.settings(EMULATED) if self.pad else {})
            self.game = Game(options.run_script, options.program, self.server.name,
                             os.path.join(artefacts, name + "-stdout.txt"), settings=settings,
                             pass_fds=(self.pad.read_fd,) if self.pad else ())
            if self.pad:
                self.pad.started()
            self.window = Window.find(self.server, classifier, "Grittle", timeout=scaled(20.0))
        except BaseException:
            self.close()
            raise
        self.shown_at = time.monotonic()
        self.input = Input(self.server.name, self.window)
        self.input.scale = SCALE
        # Keys go to the window with the input focus; there is no window manager to give it.
        self.input.point(FIELD_WIDTH // 2, FIELD_HEIGHT // 2)
        self.input.focus()
        self.walls = set()       # every wall cell the session has painted and not cleared
        self.last = None

    def frame(self):
        if not self.game.running():
            raise Failure("the game ended (status %s); its standard error:\n%s"
                          % (self.game.process.returncode, self.game.errors()[-2000:]))
        self.last = self.window.screenshot()
        return self.last

    def wait(self, what, condition, timeout=5.0, deadline=None):
        """Takes screenshots until condition(frame) returns None; else fails with its last answer."""
        deadline = deadline if deadline is not None else time.monotonic() + scaled(timeout)
        while True:
            frame = self.frame()
            problem = condition(frame)
            if problem is None:
                return frame
            if time.monotonic() >= deadline:
                path = os.path.join(self.options.artefacts, "%s-failed.png" % self.name)
                frame.save_png(path)
                raise Failure("%s: %s (screenshot: %s)" % (what, problem, path))
            time.sleep(0.03)

    def settle(self, frames=3, timeout=3.0):
        """Waits until the game has shown a few new frames, so that it has handled the input
        sent before. The streams change the picture every frame."""
        previous, _, _ = self.window.grab()
        deadline = time.monotonic() + scaled(timeout)
        while frames > 0:
            if not self.game.running() or time.monotonic() >= deadline:
                self.frame()    # fails with the game's exit status if it ended
                raise Failure("the picture stopped changing")
            pixels, _, _ = self.window.grab()
            if pixels != previous:
                frames -= 1
                previous = pixels

    def hold(self, what, condition, seconds):
        """Checks that condition(frame) stays None on every screenshot for a while."""
        end = time.monotonic() + scaled(seconds)
        while time.monotonic() < end:
            self.wait(what, condition, deadline=0)
            time.sleep(0.05)

    def walls_are(self, expected):
        return lambda frame: difference(frame.where("wall"), expected)

    # A key stands in for its button by posting a joystick event to the end of SDL's
    # queue, so pointer motion already queued behind the key is handled before the
    # button: after "d" goes down or up, let the game show a few frames before the
    # pointer moves on.
    def draw_key_down(self):
        self.input.key_down("d")
        self.settle()

    def draw_key_up(self):
        self.input.key_up("d")
        self.settle()

    def paint(self, start, end, condition=None, start_offset=1, end_offset=1, timeout=5.0):
        """Holds "d" (B) while moving the pointer from one cell to another; condition, if
        given, must hold while the key is still down."""
        self.input.point(*start, offset=start_offset)
        self.draw_key_down()
        try:
            self.input.point(*end, offset=end_offset)
            if condition is not None:
                self.wait("while drawing from %s to %s" % (start, end), condition, timeout)
        finally:
            self.draw_key_up()

    def paint_wall(self, start, end, radius, **offsets):
        expected = self.walls | stroke(*start, *end, radius)
        self.paint(start, end, self.walls_are(expected), **offsets)
        self.walls = expected

    def close(self):
        if self.pad is not None:
            self.pad.close()
        if self.game is not None:
            self.game.close()
        if self.server is not None:
            self.server.close()


# --- checks: a fresh game ---

def check_window(session):
    width, height = session.window.size()
    if (width, height) != (FIELD_WIDTH * SCALE, FIELD_HEIGHT * SCALE):
        raise Failure("window is %d x %d, expected the field three times larger, %d x %d"
                      % (width, height, FIELD_WIDTH * SCALE, FIELD_HEIGHT * SCALE))


def streams_problem(frame, elsewhere=frozenset()):
    """None when each emitter pours its element from the top and every particle but those
    in elsewhere belongs to the stream nearest it."""
    for name, centre in EMITTERS:
        if frame.count(name, centre - 2, 1, centre + 1, 12) == 0:
            return "no %s at the top of its column %d" % (name, centre)
    for y in range(FIELD_HEIGHT):
        for x, name in enumerate(frame.cells[y]):
            if name == "nothing" or (x, y) in elsewhere:
                continue
            stream, centre = min(EMITTERS, key=lambda emitter: abs(emitter[1] - x))
            if name != stream or abs(x - centre) > STREAM_DRIFT:
                return "%s at (%d, %d), outside the streams" % (name, x, y)
    return None


def check_streams(session):
    frame = session.wait("the four streams within a second of the window appearing",
                         streams_problem, deadline=session.shown_at + scaled(1.0))
    if not frame.blocks_uniform():
        raise Failure("the window is not the field scaled up with square, unblurred pixels")


def check_wall_stroke(session):
    # Window pixel = cell * 3 + offset; the pen must land on cell = pixel // 3 for each offset.
    session.input.point(8, 40, offset=2)
    session.draw_key_down()
    try:
        session.wait("holding d paints a disc of radius 2 at the pen",
                     session.walls_are(disc(8, 40, PEN_RADIUS)))
        session.input.point(36, 40, offset=0)
        expected = stroke(8, 40, 36, 40, PEN_RADIUS)
        session.wait("moving the pointer with d held paints a wall stroke along the path",
                     session.walls_are(expected))
    finally:
        session.draw_key_up()
    session.walls = expected
    session.input.point(30, 60)
    session.hold("the stroke stays, and the pointer draws no more once d is up",
                 session.walls_are(expected), seconds=0.6)


def check_radius(session):
    session.input.press("e")      # L: 2 -> 4
    session.paint_wall((10, 80), (30, 80), radius=4, end_offset=2)
    session.input.press("q", 2)   # R twice: 4 -> 2 -> 1
    session.paint_wall((10, 100), (30, 100), radius=1, start_offset=0)
    session.input.press("e")      # back to 2


def keypad_stroke(session, start, key, moves, reach, band):
    """Holds d and a keypad key that moves the pen right or down from start until the
    stroke reaches the cell row or column reach; the stroke must then be a straight band
    from start to wherever the pen stopped, with nothing painted anywhere else."""
    x0, y0 = start
    along_x = key == KEYPAD_RIGHT
    # The cells of the band's row or column, and its cross-section a radius either side.
    if along_x:
        region, axis, line = (0, y0 - 4, FIELD_WIDTH - 1, y0 + 4), "column", range(FIELD_WIDTH)
        cross = lambda at: [(at, y) for y in range(y0 - PEN_RADIUS, y0 + PEN_RADIUS + 1)]
    else:
        region, axis, line = (x0 - 4, 0, x0 + 4, FIELD_HEIGHT - 1), "row", range(FIELD_HEIGHT)
        cross = lambda at: [(x, at) for x in range(x0 - PEN_RADIUS, x0 + PEN_RADIUS + 1)]
    reached = lambda frame: max(cell[0 if along_x else 1] for cell in frame.where("wall", *region))
    session.input.point(*start)
    session.draw_key_down()
    try:
        session.wait("d held paints at the pen", session.walls_are(session.walls | disc(*start, PEN_RADIUS)))
        session.input.key_down(key)
        try:
            session.wait(moves, lambda frame: None if reached(frame) >= reach
                         else "the stroke has not reached %s %d" % (axis, reach))
        finally:
            session.input.key_up(key)
    finally:
        session.draw_key_up()
    walls = session.frame().where("wall")
    end = max(at for at in line if all(cell in walls for cell in cross(at)))
    expected = session.walls | stroke(x0, y0, end if along_x else x0, y0 if along_x else end, PEN_RADIUS)
    session.hold("the keypad stroke is a straight band " + band, session.walls_are(expected), seconds=0.3)
    session.walls = expected


def check_keypad(session):
    keypad_stroke(session, (10, 120), KEYPAD_RIGHT, "keypad 6 moves the pen to the right", 40, "along row 120")


def check_sand(session):
    session.input.press("w")      # X: wall -> sand
    region = (4, 14, 40, 30)
    session.paint((8, 20), (36, 20), lambda frame: None if frame.count("sand", *region) >= 60
                  else "only %d sand cells along the stroke" % frame.count("sand", *region))

    def fallen(frame):
        if frame.where("wall") != session.walls:
            return "the walls changed"
        if frame.count("sand", *region) > 0:
            return "sand still in the air where it was painted"
        if frame.count("sand", 8, 30, 36, 37) < 40:
            return "the sand has not settled on the wall below"
        return None
    session.wait("painted sand falls onto the wall below", fallen)


def check_water(session):
    session.input.press("w")      # X: sand -> water
    session.paint((12, 60), (28, 60), lambda frame: None if frame.count("water", 8, 56, 32, 70) >= 30
                  else "no water stroke")

    # The stroke covered columns 10 to 30; spread water runs past the wall's ends.
    def spread(frame):
        if frame.count("water", 8, 56, 32, 64) > 0:
            return "water still hangs where it was painted"
        outside = frame.count("water", 0, 60, 6, 200) + frame.count("water", 34, 60, 46, 200)
        if outside == 0:
            return "the water has not spread beyond the stroke's columns"
        return None
    session.wait("painted water falls and spreads", spread)


def water_at_top(frame):
    return frame.count("water", 110, 1, 146, 30)


def check_emitter_toggle(session):
    # The pen paints water, so the keys act on the water emitter.
    def others_pour(frame):
        for name, centre in EMITTERS:
            if name != "water" and frame.count(name, centre - 12, 1, centre + 12, 30) == 0:
                return "the %s stream stopped too" % name
        return None

    session.input.press("s")
    session.wait("s (Y) stops the water stream", lambda frame: others_pour(frame) or (
        None if water_at_top(frame) == 0 else "%d water cells still pouring" % water_at_top(frame)))
    session.input.press("s")
    session.wait("a second s restarts it", lambda frame: None if frame.count("water", 126, 1, 129, 6)
                 else "no water at the top of its column")


def check_emitter_flow(session):
    # Water cells just below the water emitter: about 20 at the start-up flow of 0.3,
    # about 55 at the full flow of 1.0 (the stream thickens and widens).
    def poured(frame):
        return frame.count("water", 118, 2, 137, 20)

    session.input.press("KP_Add", 14)     # 0.3 -> 1.0
    session.wait("keypad plus thickens the water stream",
                 lambda frame: None if poured(frame) >= 42 else "%d water cells" % poured(frame))
    session.input.press("KP_Subtract", 20)    # -> 0
    session.wait("keypad minus thins it down to nothing",
                 lambda frame: None if water_at_top(frame) == 0 else "still pouring")
    session.input.press("KP_Add", 6)      # back to about 0.3
    session.wait("keypad plus starts it again",
                 lambda frame: None if frame.count("water", 126, 1, 129, 6) else "no water")
    session.wait("the restarted stream reaches the bottom of the count",
                 lambda frame: None if frame.count("water", 118, 18, 137, 20) else "not yet")
    counts = [poured(session.frame()) for _ in range(8)]
    if sum(counts) / len(counts) > 36:
        raise Failure("back at the start-up flow the stream is still thick: %s" % counts)


def check_previous_element(session):
    session.input.press("a")      # A: water -> sand
    pen = (20, 150)
    session.paint((10, 150), pen, lambda frame: None if frame.count("sand", 17, 147, 23, 154) >= 9
                  else "no sand at the pen")
    session.input.press("a")      # A: sand -> wall
    session.paint_wall((40, 30), (40, 10), radius=PEN_RADIUS)


def check_clear(session):
    bottom = (0, 200, FIELD_WIDTH - 1, FIELD_HEIGHT - 1)
    session.wait("before clearing, walls stand and the streams reach the bottom",
                 lambda frame: None if frame.where("wall") and frame.names(*bottom) != {"nothing"}
                 else "not yet", timeout=10.0)

    def cleared(frame):
        if frame.where("wall"):
            return "walls left"
        left = frame.names(0, 0, 46, FIELD_HEIGHT - 1) - {"nothing"}
        if left:
            return "%s left where the strokes were" % ", ".join(sorted(left))
        if frame.names(*bottom) != {"nothing"}:
            return "particles left at the bottom"
        return streams_problem(frame)
    session.input.press("space")
    session.wait("space (select) empties the field; the streams pour on", cleared)
    session.walls = set()


def statistics_problem(output):
    if not re.search(r"^FPS: \d+$", output, re.M):
        return "no \"FPS: \" line in its output"
    if not re.search(r"^Particle count: \d+$", output, re.M):
        return "no \"Particle count: \" line in its output"
    return None


def check_exit(session, how):
    status = session.game.wait_exit(timeout=scaled(10.0))
    if status != 0:
        raise Failure("%s: exit status %d, standard error:\n%s"
                      % (how, status, session.game.errors()[-2000:]))
    problem = statistics_problem(session.game.output())
    if problem:
        raise Failure("%s: %s" % (how, problem))


def check_return_quits(session):
    session.input.press("Return")
    check_exit(session, "Return (start)")
    # In step with the display's refresh (60 Hz on Xvfb) and at its own pace of 60
    # frames a second, the game shows about 60.
    rates = frame_rates(session.game.output())
    if EMULATED:
        # SDL's software renderer does not wait for the refresh (see emulated_command).
        print("# return_quits: not checked under emulation: that the window flips in step "
              "with the display (frame rates %s)" % rates, flush=True)
    elif max(rates) > 90:
        raise Failure("frame rates %s: the window does not flip in step with the display" % rates)


def frame_rates(output):
    return [int(rate) for rate in re.findall(r"^FPS: (\d+)$", output, re.M)]


def check_pace_without_vsync(session):
    # The flips no longer wait for the display: the game keeps its own 60 frames a
    # second. The counter's whole milliseconds read 62 at exactly 60, 58 at 17 ms a frame.
    readings = 6
    deadline = time.monotonic() + scaled(readings * 50 / 60 + 10.0)
    while len(frame_rates(session.game.output())) < readings:
        if time.monotonic() >= deadline:
            raise Failure("only %d statistics lines after %.0f s"
                          % (len(frame_rates(session.game.output())), scaled(readings * 50 / 60 + 10.0)))
        session.frame()     # fails if the game has ended
        time.sleep(0.2)
    rates = frame_rates(session.game.output())
    if EMULATED:
        # Under the emulator a frame may take longer than its 1/60 s; only the cap holds.
        print("# pace_without_vsync: under emulation only checked not to exceed 62 a second "
              "(frame rates %s)" % rates, flush=True)
        if max(rates) > 62:
            raise Failure("frame rates %s: faster than 60 a second" % rates)
    elif min(rates) < 58 or max(rates) > 62:
        raise Failure("frame rates %s: not 58 to 62 a second without vsync" % rates)
    session.input.press("Return")
    check_exit(session, "Return (start)")


def check_caption(session):
    """The caption names what the pen holds after each step that changes it, and is
    written once for each change, never while nothing changes."""
    window = session.window
    window.title_changes_watch()
    steps = (
        ((), "Grittle: wall, radius 2, no emitter"),
        (("e",), "Grittle: wall, radius 4, no emitter"),
        (("w",), "Grittle: sand, radius 4, emitter on at 30 %"),
        (("s",), "Grittle: sand, radius 4, emitter off at 30 %"),
        (("KP_Add",), "Grittle: sand, radius 4, emitter off at 35 %"),
        (("w", "w", "w", "w", "w"), "Grittle: steam, radius 4, no emitter"),
        (("a", "a", "a", "a", "a", "KP_Subtract", "s", "a", "q"), "Grittle: wall, radius 2, no emitter"),
    )
    for keys, expected in steps:
        for key in keys:
            session.input.press(key)
            session.settle()
        seen = window.title()
        if seen != expected:
            raise Failure("after %s the caption is %r, expected %r"
                          % (" ".join(keys) or "start-up", seen, expected))
    window.title_changes()
    session.settle(frames=30)
    changes = window.title_changes()
    if changes:
        raise Failure("the caption was written %d times in 30 frames without input" % changes)
    session.input.press("e")
    session.settle(frames=10)
    changes = window.title_changes()
    if changes != 1 or window.title() != "Grittle: wall, radius 4, no emitter":
        raise Failure("one step of the radius wrote the caption %d times, to %r" % (changes, window.title()))
    session.input.press("q")
    session.settle()


# --- checks: the window closed as a window manager would ---

def check_protocols(session):
    protocols = session.window.protocols()
    if "WM_DELETE_WINDOW" not in protocols:
        raise Failure("WM_PROTOCOLS holds %s, no WM_DELETE_WINDOW" % protocols)


def check_mouse_button(session):
    session.input.point(300, 20)
    session.input.button_down(1)
    try:
        session.input.point(300, 60, offset=2)
        expected = stroke(300, 20, 300, 60, PEN_RADIUS)
        session.wait("a held mouse button paints along the pointer's path", session.walls_are(expected))
    finally:
        session.input.button_up(1)
    session.walls = expected
    session.input.point(310, 100)
    session.hold("and stops when it is released", session.walls_are(expected), seconds=0.3)


def check_keypad_down(session):
    # The pen moves 3 cells a frame: a stroke of 160 rows takes more than 50 frames, so the
    # statistics have been printed at least once by the time it is done.
    keypad_stroke(session, (280, 10), KEYPAD_DOWN, "keypad 2 moves the pen down", 170, "down column 280")


def check_close_request(session):
    session.window.request_close()
    check_exit(session, "closing the window")


# --- checks: a gamepad, played as the handheld ---

def band_end_right(frame, y, x0):
    """The last column from x0 on in which the horizontal band of a stroke along row y is whole."""
    walls = frame.where("wall")
    end = x0
    while end + 1 < FIELD_WIDTH and all((end + 1, row) in walls for row in range(y - 2, y + 3)):
        end += 1
    return end


def check_pad_stroke(session):
    pad = session.pad
    start = (40, 60)
    session.input.point(*start)
    session.settle()
    pad.button(pad.B, True)
    try:
        session.wait("the pad's B paints at the pen", session.walls_are(session.walls | disc(*start, 2)))
        pad.axis(pad.LEFT_X, 30000)
        try:
            session.wait("the left stick moves the pen right", lambda frame: None
                         if band_end_right(frame, 60, 40) >= 150 else "the stroke has not reached column 150")
        finally:
            pad.axis(pad.LEFT_X, 0)
    finally:
        pad.button(pad.B, False)
    session.settle()
    expected = session.walls | stroke(*start, band_end_right(session.frame(), 60, 40), 60, PEN_RADIUS)
    session.hold("the stick's stroke is a straight band along row 60", session.walls_are(expected), seconds=0.3)
    session.walls = expected


def check_pad_focus_loss(session):
    """A pad held while the player turns to another window lets go, and leaves the pointer there."""
    pad = session.pad
    # Room for more than a second of the pen's travel, so that a pen still moving
    # could not have reached the bottom by the time it is watched.
    session.input.point(20, 20)
    session.settle()
    other = OtherWindow(session.server, 1100, 900)
    pad.button(pad.B, True)
    pad.axis(pad.LEFT_Y, 30000)
    try:
        session.wait("the stick takes the pen down", lambda frame: None
                     if (20, 35) in frame.where("wall") else "the stroke has not reached row 35")
        # The pointer stays over the game's window for now: it leaving would move the pen.
        session.input.focus(other.id)
        session.settle()
        walls = session.frame().where("wall")
        session.hold("without the focus the pen stands and draws no more", session.walls_are(walls), seconds=0.5)
        session.input.point_screen(1130, 930)
        session.hold("nor draws when the pointer leaves", session.walls_are(walls), seconds=0.3)
        if session.input.pointer_at() != (1130, 930):
            raise Failure("the pointer was pulled to %s, away from the other window" % (session.input.pointer_at(),))
        # Let go of the pad out of the game's sight, then back to the game: nothing moves.
        pad.axis(pad.LEFT_Y, 0)
        pad.button(pad.B, False)
        session.input.point(200, 200)
        session.input.focus()
        session.settle()
        session.hold("back in the game the pen still stands", session.walls_are(walls), seconds=0.3)
    finally:
        pad.axis(pad.LEFT_Y, 0)
        pad.button(pad.B, False)
        session.input.focus()
    session.walls = walls


# SDL 2 reads the pad's state once a frame: a press must last a few frames to be seen.
def check_pad_guide_then_start(session):
    pad = session.pad
    pad.button(pad.GUIDE, True)
    session.settle()
    pad.button(pad.GUIDE, False)
    session.settle(frames=5)
    pad.button(pad.START, True)
    check_exit(session, "the pad's start")


# Each session: its name, whether a virtual pad is plugged in, and its checks in order.
SESSIONS = (
    ("play", False, (check_window, check_streams, check_wall_stroke, check_radius, check_keypad,
                     check_sand, check_water, check_emitter_toggle, check_emitter_flow,
                     check_previous_element, check_clear, check_return_quits)),
    ("close", False, (check_window, check_streams, check_caption, check_protocols, check_mouse_button,
                      check_keypad_down, check_close_request)),
    ("pad", True, (check_streams, check_pad_stroke, check_pad_focus_loss, check_pad_guide_then_start)),
    ("unsynced", False, (check_streams, check_pace_without_vsync)),
)
# The environment of a session's game beyond what scripts/run chooses.
SESSION_SETTINGS = {
    "unsynced": {"SDL12COMPAT_SYNC_TO_VBLANK": "0"},
}


# --- the README's scene ---

def surface_rows(frame, name, x0, y0, x1, y1):
    """For each column of the box that holds the element, the row of its topmost cell."""
    tops = {}
    for x, y in frame.where(name, x0, y0, x1, y1):
        tops[x] = min(y, tops.get(x, y))
    return tops


def make_scene(options, classifier):
    """Walls, a pool of water under oil, a heap of sand, a plant and a fire, all drawn
    with the pen and the emitters as a player would."""
    session = Session(options, classifier, "scene")
    press = session.input.press
    try:
        session.wait("the game is up", streams_problem, timeout=5.0)
        # A basin under the water and oil streams, a shelf under the sand.
        session.paint_wall((105, 150), (105, 215), PEN_RADIUS)
        session.paint_wall((105, 215), (225, 215), PEN_RADIUS)
        session.paint_wall((225, 215), (225, 150), PEN_RADIUS)
        session.paint_wall((30, 170), (85, 170), PEN_RADIUS)
        # A heap of sand on the shelf, poured at full flow.
        press("w")                          # sand
        press("KP_Add", 14)
        session.wait("sand heaps up on the shelf", lambda frame: None
                     if frame.count("sand", 25, 110, 90, 167) > 1000 else "still pouring",
                     timeout=30.0)
        press("KP_Subtract", 14)
        # The pool: water painted with a wide pen, then a layer of oil on it.
        press("w")                          # water
        press("e", 2)                       # radius 8
        session.paint((116, 204), (214, 204))
        session.paint((116, 190), (214, 190))
        press("w")                          # oil
        session.paint((116, 172), (214, 172))
        press("q", 2)                       # radius 2
        session.settle(frames=40)
        # A plant at the right: from oil forward past salt, salt water and steam.
        press("w", 4)
        session.paint((300, 239), (300, 200))
        session.paint((300, 215), (290, 205))
        session.paint((300, 222), (310, 212))
        # Fire on the oil.
        press("w")
        tops = sorted(surface_rows(session.frame(), "oil", 110, 150, 220, 212).values())
        oil_top = tops[len(tops) // 2]
        session.paint((140, oil_top), (185, oil_top))
        session.settle(frames=2)            # let it catch
        session.frame().save_png(options.scene)
        press("Return")
        session.game.wait_exit(timeout=scaled(10.0))
    finally:
        session.close()


# --- running ---

def emulated_command(emulator, program, directory):
    """A script in directory that runs the program under the emulator.

    SDL draws the window without OpenGL there: through OpenGL, which flips in step
    with the display, Mesa's renderer would run under the emulator too, on every
    core and still at a few frames a second. So under emulation the frame rate is
    not bounded by the refresh, and that one check is left out."""
    path = os.path.join(directory, "emulated-" + os.path.basename(program))
    with open(path, "w") as script:
        script.write("#!/bin/sh\nSDL12COMPAT_OPENGL_SCALING=0 SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 exec %s %s \"$@\"\n"
                     % (shlex.quote(emulator), shlex.quote(os.path.abspath(program))))
    os.chmod(path, 0o755)
    return path


def run_suite(options, classifier):
    passed = failed = skipped = 0
    for name, with_pad, checks in SESSIONS:
        session = None
        remaining = list(checks)
        try:
            session = Session(options, classifier, name, with_pad)
            while remaining:
                check = remaining[0]
                started = time.monotonic()
                check(session)
                remaining.pop(0)
                passed += 1
                print("ok - %s %s (%.1f s)" % (name, check.__name__[len("check_"):],
                                               time.monotonic() - started), flush=True)
        except Exception as error:
            failed += 1
            what = remaining.pop(0).__name__[len("check_"):] if remaining else "start-up"
            print("not ok - %s %s: %s" % (name, what, error), flush=True)
            if not isinstance(error, Failure):
                traceback.print_exc()
            skipped += len(remaining)
        finally:
            if session is not None:
                if session.last is not None:
                    session.last.save_png(os.path.join(options.artefacts, name + "-last.png"))
                session.close()
    print("%d passed, %d failed" % (passed, failed) + (", %d skipped" % skipped if skipped else ""))
    return failed == 0 and skipped == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--colours", required=True)
    parser.add_argument("--run-script", required=True)
    parser.add_argument("--virtual-pad", help="the preloadable virtual pad, for the gamepad session")
    parser.add_argument("--artefacts", default="e2e")
    parser.add_argument("--scene", help="save a screenshot of a built scene here instead of testing")
    parser.add_argument("--emulator", help="run the game and the colour tool under this emulator")
    parser.add_argument("--time-scale", type=float, default=1.0, help="stretch every wait by this factor")
    options = parser.parse_args()
    os.makedirs(options.artefacts, exist_ok=True)
    global TIME_SCALE, EMULATED
    TIME_SCALE = options.time_scale
    EMULATED = bool(options.emulator)
    if options.emulator:
        # scripts/run starts a program by its path: hand it one that starts the emulator.
        options.program = emulated_command(options.emulator, options.program, options.artefacts)
        options.colours = emulated_command(options.emulator, options.colours, options.artefacts)
        print("under %s: every wait, hold and deadline is %g times longer, so the streams "
              "have %g s, not 1 s, to appear"
              % (options.emulator, TIME_SCALE, scaled(1.0)), flush=True)
    # A termination (ctest's time-out) unwinds through the sessions' clean-up.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("terminated"))
    classifier = Classifier(load_palette(options.colours))
    if options.scene:
        make_scene(options, classifier)
        return 0
    return 0 if run_suite(options, classifier) else 1


if __name__ == "__main__":
    sys.exit(main())
