#!/usr/bin/python3
"""retroarch.py: the libretro core played in Debian's RetroArch, headless, and what it shows checked.

Each run starts RetroArch with the null drivers, under a D-Bus session of its own
(dbus-run-session: without a session bus RetroArch 1.14 aborts at start-up), with a
configuration, a home and every folder of its own in a temporary folder, the core and
its info file in its cores and info folders there, as a player installs them. Nothing
is written outside that folder, and it is removed afterwards.

Input comes from a replay file written to RetroArch's format: a header, then one 16-bit
value for each input the core reads, in the order it reads them each frame (the 16
RetroPad buttons, the two sticks' four axes, the pointer's x, y and pressed). RetroArch
runs exactly as many frames as the file holds and saves the last one, the core's own
320 x 240 frame, as a PNG, whose pixels are told apart by the game's own colours (the
colour tool). The save state run steps frames one at a time with commands on
RetroArch's standard input instead, and saves and loads states as a player does.

    retroarch.py --core build/grittle_libretro.so --info build/grittle_libretro.info \\
        --colours build/tests/grittle-colours [--artefacts DIR]

--artefacts keeps each run's log and last frame there.
"""

import argparse
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop import PEN_RADIUS, describe, difference, streams_problem, stroke  # noqa: E402
from xsession import (FIELD_HEIGHT, FIELD_WIDTH, Classifier, Failure, Frame, child_setup,  # noqa: E402
                      load_palette, process_group_end)

# How long one run of RetroArch may take before it is ended: each takes a second or two at most.
RUN_TIMEOUT = 30.0

# The RetroPad's ids (libretro.h's RETRO_DEVICE_ID_JOYPAD_*), as the replay names them.
JOYPAD_IDS = {"b": 0, "y": 1, "select": 2, "start": 3, "up": 4, "down": 5, "left": 6, "right": 7,
              "a": 8, "x": 9, "l": 10, "r": 11, "l2": 12, "r2": 13, "l3": 14, "r3": 15}

# The frontend's own settings, the same for every run; {folder} is the run's folder.
CONFIGURATION = """\
video_driver = "null"
audio_driver = "null"
audio_enable = "false"
input_driver = "null"
input_joypad_driver = "null"
input_autodetect_enable = "false"
menu_driver = "null"
camera_driver = "null"
location_driver = "null"
record_driver = "null"
midi_driver = "null"
wifi_driver = "null"
gamemode_enable = "false"
libretro_directory = "{folder}/cores"
libretro_info_path = "{folder}/info"
system_directory = "{folder}/system"
savefile_directory = "{folder}/saves"
savestate_directory = "{folder}/states"
screenshot_directory = "{folder}/screenshots"
cache_directory = "{folder}/cache"
log_dir = "{folder}/logs"
playlist_directory = "{folder}/playlists"
runtime_log_directory = "{folder}/logs"
rgui_config_directory = "{folder}/config"
core_options_path = "{folder}/core-options.cfg"
global_core_options = "true"
game_specific_options = "false"
config_save_on_exit = "false"
history_list_enable = "false"
savestate_thumbnail_enable = "false"
load_dummy_on_core_shutdown = "false"
log_verbosity = "true"
libretro_log_level = "0"
"""

# Stepping by commands on standard input. Tasks (a state's loading above all) run in
# the main loop, in step with the frames, not on a thread of their own.
STDIN_CONFIGURATION = """\
stdin_cmd_enable = "true"
quit_press_twice = "false"
threaded_data_runloop_enable = "false"
"""

# The session bus of each run: as Debian's, but with its socket in the run's folder.
BUS_CONFIGURATION = """\
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

FOLDERS = ("home", "config", "cache", "data", "runtime", "tmp", "cores", "info", "system", "saves",
           "states", "screenshots", "logs", "playlists")

# The core's save state (platform/libretro/state.cpp): "GRTL", its version and its whole
# size, then the program's part, then the core's own 23 bytes, which start with the
# number of the next frame.
STATE_CORE_SIZE = 23

# The strokes of the runs that paint: one with the pointer, one with B and the d-pad.
POINTER_STROKE = ((8, 40), (36, 40))
PAD_STROKE_START = (300, 20)
PAD_STROKE_FRAMES = 12        # the pen moves 3 cells a frame while a direction is held
PAD_STROKE_END = (300, 20 + 3 * PAD_STROKE_FRAMES)


# --- the replay file ---

def pointer_coordinate(cell, cells):
    """The frontend's pointer coordinate (-0x7fff .. 0x7fff across the frame) of a cell's middle."""
    return round((2 * cell + 1) * 0xfffe / (2 * cells)) - 0x7fff


class Replay:
    """Frames of RetroPad and pointer input, in the core's order of reading, as a replay file."""

    def __init__(self):
        self.values = []
        self.frames = 0
        self.pointer = (0, 0)     # where RetroArch's null input rests: the middle of the frame

    def play(self, frames, buttons=(), point=None, pressed=False):
        """Frames with the buttons held and the pointer at a cell (or where it was)."""
        if point is not None:
            self.pointer = (pointer_coordinate(point[0], FIELD_WIDTH),
                            pointer_coordinate(point[1], FIELD_HEIGHT))
        held = {JOYPAD_IDS[name] for name in buttons}
        for _ in range(frames):
            self.values += [1 if id in held else 0 for id in range(len(JOYPAD_IDS))]
            self.values += [0, 0, 0, 0]
            self.values += [self.pointer[0], self.pointer[1], 1 if pressed else 0]
        self.frames += frames

    def press(self, button):
        """A button down for a frame, then up for a frame."""
        self.play(1, (button,))
        self.play(1)

    def write(self, path):
        # "BSV1", the serializer (unused), the content's CRC (none) and the size of the state
        # to start from (none: the core's own start), then the values as 16-bit little-endian.
        with open(path, "wb") as replay:
            replay.write(b"BSV1" + struct.pack("<III", 0, 0, 0))
            replay.write(struct.pack("<%dh" % len(self.values), *self.values))


def strokes_play(replay):
    """A wall stroke with the pointer pressed, then one with B held and the d-pad down;
    returns the wall cells they paint."""
    (x0, y0), (x1, y1) = POINTER_STROKE
    replay.play(3)                          # the pointer rests where the frontend reports it
    replay.play(1, point=(x0, y0))          # it moves, and the pen with it
    for x in range(x0, x1 + 1, 4):
        replay.play(1, point=(x, y0), pressed=True)
    replay.play(1, point=(x1, y1))
    replay.play(1, point=PAD_STROKE_START)  # and rests there from now on: the pad steers the pen
    replay.play(1, ("b",))
    replay.play(PAD_STROKE_FRAMES, ("b", "down"))
    replay.play(1, ("b",))
    replay.play(1)
    return stroke(x0, y0, x1, y1, PEN_RADIUS) | stroke(*PAD_STROKE_START, *PAD_STROKE_END, PEN_RADIUS)


# --- one run of RetroArch ---

class Run:
    """A folder with RetroArch's configuration, folders and the core in it, for one run."""

    def __init__(self, options, root, name, core_options=None, stdin_commands=False):
        self.options = options
        self.name = name
        self.folder = os.path.join(root, name)
        for folder in FOLDERS:
            os.makedirs(os.path.join(self.folder, folder))
        os.chmod(os.path.join(self.folder, "runtime"), 0o700)
        # Copied, not linked: RetroArch resolves a link and would find the build folder.
        self.core = os.path.join(self.folder, "cores", os.path.basename(options.core))
        shutil.copy(options.core, self.core)
        shutil.copy(options.info, os.path.join(self.folder, "info"))
        self.configuration = os.path.join(self.folder, "retroarch.cfg")
        with open(self.configuration, "w") as configuration:
            configuration.write(CONFIGURATION.format(folder=self.folder))
            if stdin_commands:
                configuration.write(STDIN_CONFIGURATION)
        self.bus_configuration = os.path.join(self.folder, "bus.conf")
        with open(self.bus_configuration, "w") as bus:
            bus.write(BUS_CONFIGURATION.format(folder=self.folder))
        with open(os.path.join(self.folder, "core-options.cfg"), "w") as options_file:
            for key, value in (core_options or {}).items():
                options_file.write('%s = "%s"\n' % (key, value))
        self.log_path = os.path.join(self.folder, "retroarch.log")
        self.shot = os.path.join(self.folder, "last.png")
        self.status = None

    def environment(self):
        folder = self.folder
        environment = dict(os.environ, HOME=folder + "/home", XDG_CONFIG_HOME=folder + "/config",
                           XDG_CACHE_HOME=folder + "/cache", XDG_DATA_HOME=folder + "/data",
                           XDG_RUNTIME_DIR=folder + "/runtime", TMPDIR=folder + "/tmp")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            environment.pop(name, None)
        return environment

    def command(self, *arguments):
        return ["dbus-run-session", "--config-file=" + self.bus_configuration, "--",
                "retroarch", "--config=" + self.configuration, "-L", self.core] + list(arguments)

    def play(self, replay, frames=None):
        """Plays the replay, then the null input's frames up to frames, if more; the last
        frame is saved unless the game ends before."""
        path = os.path.join(self.folder, "input.bsv")
        replay.write(path)
        with open(self.log_path, "wb") as log:
            process = subprocess.Popen(
                self.command("-P", path, "--max-frames=%d" % (frames or replay.frames),
                             "--max-frames-ss", "--max-frames-ss-path=" + self.shot),
                env=self.environment(), cwd=self.folder, stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.STDOUT, preexec_fn=child_setup)
            try:
                self.status = process.wait(RUN_TIMEOUT)
            except subprocess.TimeoutExpired:
                raise Failure("RetroArch still ran %.0f s later" % RUN_TIMEOUT)
            finally:
                process_group_end(process)
        if "Starting movie playback" not in self.log():
            raise Failure("RetroArch did not play the replay file:\n%s" % self.log()[-2000:])

    def log(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode("utf-8", "replace")

    def ended_cleanly(self):
        if self.status != 0:
            raise Failure("RetroArch's exit status %s; its log ends:\n%s" % (self.status, self.log()[-2000:]))

    def frame(self, classifier):
        """The saved last frame, as the field's cells."""
        if not os.path.exists(self.shot):
            raise Failure("RetroArch saved no last frame; its log ends:\n%s" % self.log()[-2000:])
        image = Image.open(self.shot).convert("RGB")
        if image.size != (FIELD_WIDTH, FIELD_HEIGHT):
            raise Failure("the last frame is %d x %d, not the core's %d x %d"
                          % (image.size + (FIELD_WIDTH, FIELD_HEIGHT)))
        return Frame(image.tobytes("raw", "BGRX"), FIELD_WIDTH, FIELD_HEIGHT, classifier)

    def last_frame(self, replay, classifier):
        """Plays the replay, which RetroArch must end cleanly, and gives its last frame; the
        log and the frame are kept either way."""
        try:
            self.play(replay)
            self.ended_cleanly()
            return self.frame(classifier)
        finally:
            self.keep()

    def keep(self):
        """The log and the last frame, to the artefacts' folder."""
        if self.options.artefacts:
            for path, kept in ((self.log_path, "log.txt"), (self.shot, "last.png")):
                if os.path.exists(path):
                    shutil.copy(path, os.path.join(self.options.artefacts, "%s-%s" % (self.name, kept)))


class Commands:
    """RetroArch driven through its standard input, paused and stepped a frame at a time.

    Its replies go to its standard output, which is a terminal here: into a pipe they
    would wait in a buffer. A reply to GET_STATUS means that RetroArch has gone once
    more round its main loop. A command that a hotkey could give (a state's saving or
    loading) is acted on only in a frame that runs, so it goes with a FRAMEADVANCE; it
    is acted on before that frame runs, and a state's loading ends after it."""

    def __init__(self, run):
        self.run = run
        self._log = open(run.log_path, "wb")
        terminal, self._terminal = pty.openpty()
        try:
            self.process = subprocess.Popen(
                run.command(), env=run.environment(), cwd=run.folder, stdin=subprocess.PIPE,
                stdout=self._terminal, stderr=self._log, preexec_fn=child_setup)
        finally:
            os.close(self._terminal)
        self._replies = terminal
        self.deadline = time.monotonic() + RUN_TIMEOUT
        try:
            # Sent before RetroArch reads anything: it pauses after its first frame.
            self.send("PAUSE_TOGGLE")
            self.status()
            if self.status().split()[1:2] != ["PAUSED"]:
                raise Failure("RetroArch did not pause")
        except BaseException:
            self.close()
            raise

    def send(self, *lines):
        try:
            self.process.stdin.write("".join(line + "\n" for line in lines).encode())
            self.process.stdin.flush()
        except BrokenPipeError:
            raise Failure("RetroArch ended (status %s); its log ends:\n%s"
                          % (self.process.poll(), self.run.log()[-2000:]))

    def status(self):
        """GET_STATUS's reply, once RetroArch has read the commands sent before."""
        self.send("GET_STATUS")
        reply = b""
        while not reply.endswith(b"\n"):
            remaining = self.deadline - time.monotonic()
            if remaining <= 0 or not select.select([self._replies], [], [], remaining)[0]:
                raise Failure("RetroArch stopped answering within %.0f s" % RUN_TIMEOUT)
            try:
                chunk = os.read(self._replies, 256)
            except OSError:
                chunk = b""
            if not chunk:
                raise Failure("RetroArch ended (status %s); its log ends:\n%s"
                              % (self.process.poll(), self.run.log()[-2000:]))
            reply += chunk
        return reply.decode("utf-8", "replace").strip().split("\n")[-1]

    def step(self, frames=1, command=None):
        """Runs frames, one at a time; command goes with the first."""
        for index in range(frames):
            self.send(*([command] if command and index == 0 else []), "FRAMEADVANCE")
            self.status()
            self.status()

    def wait_log(self, text, count):
        """Until the log holds the text count times."""
        while self.run.log().count(text) < count:
            self.status()

    def quit(self):
        self.send("QUIT")
        try:
            self.run.status = self.process.wait(max(1.0, self.deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            raise Failure("RetroArch did not quit")

    def close(self):
        process_group_end(self.process)
        os.close(self._replies)
        self._log.close()


def state_core_part(data):
    """The core's own bytes of a RetroArch state file: the file is zlib in chunks ("#RZIPv"),
    or not, around blocks of a four-letter tag, a 32-bit size and data padded to 8 bytes,
    of which "MEM " is the core's state. None while the file is not whole yet."""
    if data.startswith(b"#RZIPv"):
        if len(data) < 20:
            return None
        total = struct.unpack("<Q", data[12:20])[0]
        image, at = b"", 20
        while at + 4 <= len(data) and len(image) < total:
            size = struct.unpack("<I", data[at:at + 4])[0]
            if at + 4 + size > len(data):
                return None
            try:
                image += zlib.decompress(data[at + 4:at + 4 + size])
            except zlib.error:
                return None
            at += 4 + size
        if len(image) != total:
            return None
        data = image
    if not data.startswith(b"RASTATE"):
        return None
    at = 8
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if tag == b"MEM ":
            state = data[at + 8:at + 8 + size]
            # The core's state names its own size: a state cut short is not yet written.
            size_named = struct.unpack("<I", state[8:12])[0] if len(state) >= 12 else None
            whole = state[:4] == b"GRTL" and size_named == len(state)
            return state if whole else None
        at += 8 + (size + 7) // 8 * 8
    return None


def state_saved(commands, path):
    """The core's part of the state RetroArch writes to path, and the file, once whole. The
    file is taken away, so that the next state is written afresh (over a file, RetroArch
    would read the old one first, for its undo)."""
    while True:
        commands.status()
        if os.path.exists(path):
            with open(path, "rb") as file:
                data = file.read()
            state = state_core_part(data)
            if state is not None:
                os.remove(path)
                return state, data


def state_frame_number(state):
    return struct.unpack("<I", state[len(state) - STATE_CORE_SIZE:][:4])[0]


# --- what a frame shows ---

def pen_ring(centre, radius):
    """The cells whose pixels the shown pen inverts: just outside its disc."""
    cx, cy = centre
    reach = range(-radius - 1, radius + 2)
    return {(cx + dx, cy + dy) for dx in reach for dy in reach
            if 0 <= cx + dx < FIELD_WIDTH and 0 <= cy + dy < FIELD_HEIGHT
            and radius ** 2 < dx ** 2 + dy ** 2 <= (radius + 1) ** 2}


def messages(log):
    """The texts the core posted, in order."""
    return re.findall(r"^\[INFO\] \[Environ\]: SET_MESSAGE(?:_EXT)?: (.*)$", log, re.M)


# --- the runs ---

def check_strokes(options, root, classifier):
    """Strokes with the pointer and the pad, an element changed and changed back, "Show
    the pen" off; the last frame is the field itself."""
    run = Run(options, root, "strokes", {"grittle_show_pen": "off"})
    replay = Replay()
    walls = strokes_play(replay)
    replay.press("x")     # wall -> sand
    replay.press("a")     # sand -> wall
    replay.play(60 - replay.frames)
    frame = run.last_frame(replay, classifier)
    yield "the four streams pour", streams_problem(frame, walls)
    yield "the pointer's and the pad's strokes are the walls", difference(frame.where("wall"), walls)
    log = run.log()
    missing = [line for line in ("FPS", "Particle count")
               if not re.search(r"^\[libretro DEBUG\] %s: \d+$" % line, log, re.M)]
    yield ("the statistics go to the log at the debug level",
           "no %s in the log" % " or ".join('"%s: "' % line for line in missing) if missing else None)
    posted = messages(log)
    yield ("X and A post the element each, and nothing else is posted",
           None if posted == ["sand", "wall"] else "the messages were %s" % posted)


def check_clear(options, root, classifier):
    """Strokes, the streams poured deep into the field, then Select; "Show the pen" as it
    is by default (on)."""
    run = Run(options, root, "clear")
    replay = Replay()
    strokes_play(replay)
    pen = (160, 200)
    replay.play(1, point=pen)
    # By now the streams have fallen more than half the field's height; after the clear
    # they start again from the top.
    replay.play(130 - replay.frames)
    replay.press("select")
    replay.play(20)
    frame = run.last_frame(replay, classifier)

    def cleared():
        walls = frame.where("wall")
        if walls:
            return "%d walls left: %s" % (len(walls), describe(walls))
        left = {(x, y) for y in range(60, FIELD_HEIGHT) for x in range(FIELD_WIDTH)
                if frame.at(x, y) != "nothing"}
        if left:
            return "particles left in the lower field: %s" % describe(left)
        return streams_problem(frame)
    yield "Select empties the field and the streams pour on", cleared()

    # The core inverts the pen's ring on the field's surface for the hand-over and puts it
    # back before it returns: the frame that RetroArch keeps (and shows while paused, and
    # saves here) is the field's own picture, with no ring and no trail of one.
    kept = {cell for cell in pen_ring(pen, PEN_RADIUS) if frame.at(*cell) != "nothing"}
    yield ("the frame RetroArch keeps is the field's own, the pen's ring taken off again",
           "%s under the pen's ring" % describe(kept) if kept else None)


def check_start(options, root, classifier):
    """Start held for a few frames, in a run that would last 120."""
    run = Run(options, root, "start")
    replay = Replay()
    replay.play(10)
    replay.play(3, ("start",))
    replay.play(3)
    try:
        run.play(replay, frames=120)
    finally:
        run.keep()
    log = run.log()
    problem = None
    if "[Environ]: SHUTDOWN." not in log:
        problem = "the core did not ask RetroArch to end"
    elif os.path.exists(run.shot):
        problem = "RetroArch ran on to its last frame"
    elif run.status != 0:
        problem = "RetroArch's exit status %s; its log ends:\n%s" % (run.status, log[-2000:])
    yield "Start ends RetroArch through the core's request, with status 0", problem


def check_states(options, root, classifier):
    """A state saved, twenty frames on another saved, the first loaded and the same twenty
    frames run: the second state again, bit for bit."""
    run = Run(options, root, "states", stdin_commands=True)
    path = os.path.join(run.folder, "states", "Grittle.state")
    try:
        commands = Commands(run)
    except BaseException:
        run.keep()
        raise
    try:
        commands.step(9)
        commands.step(command="SAVE_STATE")
        first, first_file = state_saved(commands, path)
        commands.step(19)
        commands.step(command="SAVE_STATE")
        second, _ = state_saved(commands, path)
        with open(path, "wb") as file:
            file.write(first_file)
        commands.step(command="LOAD_STATE")
        commands.wait_log("[State]: Loading state", 1)
        commands.status()
        os.remove(path)
        commands.step(20)
        commands.step(command="SAVE_STATE")
        again, _ = state_saved(commands, path)
        commands.quit()
    finally:
        commands.close()
        run.keep()
    numbers = [state_frame_number(state) for state in (first, second, again)]
    problem = None
    if numbers[1] != numbers[0] + 20 or numbers[2] != numbers[1]:
        problem = "the states are of frames %s, %s and %s" % tuple(numbers)
    elif again != second:
        changed = sum(a != b for a, b in zip(again, second))
        problem = "the game went on otherwise after the load: %d of %d bytes differ" % (changed, len(second))
    elif run.status != 0:
        problem = "RetroArch's exit status %s" % run.status
    yield "a state saved and loaded goes on bit for bit as the saved game did", problem


RUNS = (check_strokes, check_clear, check_start, check_states)


def retroarch_version():
    result = subprocess.run(["retroarch", "--version"], capture_output=True, text=True, timeout=30)
    return (result.stdout + result.stderr).strip().split("\n")[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--core", required=True)
    parser.add_argument("--info", required=True)
    parser.add_argument("--colours", required=True)
    parser.add_argument("--artefacts")
    options = parser.parse_args()
    if options.artefacts:
        os.makedirs(options.artefacts, exist_ok=True)
    # A termination unwinds through the runs' clean-up.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("terminated"))
    classifier = Classifier(load_palette(options.colours))
    print("# %s" % retroarch_version(), flush=True)
    passed = failed = 0
    root = tempfile.mkdtemp(prefix="grittle-retroarch-")
    try:
        for check in RUNS:
            name = check.__name__[len("check_"):]
            started = time.monotonic()
            try:
                results = list(check(options, root, classifier))
            except Exception as error:
                failed += 1
                print("not ok - %s: %s" % (name, error), flush=True)
                if not isinstance(error, Failure):
                    traceback.print_exc()
                continue
            seconds = time.monotonic() - started
            for what, problem in results:
                if problem is None:
                    passed += 1
                    print("ok - %s: %s (%.1f s)" % (name, what, seconds), flush=True)
                else:
                    failed += 1
                    print("not ok - %s: %s: %s" % (name, what, problem), flush=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
