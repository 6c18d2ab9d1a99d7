"""xsession.py: a private X server with Grittle in it, driven and watched as a player would.

The X server is Xvfb on a display number it picks itself; the game is started through
scripts/run, so it gets the same window settings as `make run`. Input goes through the
X server's test extension (xdotool), the screen is read back from the X server, and
every process started here ends with the session, however the session ends.
"""

import ctypes
import os
import select
import signal
import subprocess
import time

from PIL import Image
from Xlib import X, Xatom
from Xlib import display as xdisplay
from Xlib.protocol import event as xevent

FIELD_WIDTH = 320
FIELD_HEIGHT = 240

# Per 8-bit channel: how far the shown colour may lie from the exact expansion of the
# surface's 5-6-5 value. Renderers round differently (bit replication, truncation, a
# float step short of the top), which costs at most one or two steps.
COLOUR_TOLERANCE = 2


class Failure(AssertionError):
    """A check that did not hold; carries what was seen."""


# --- processes ---

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def child_setup():
    """For Popen's preexec_fn: a session of its own, so the whole group can be ended at
    once; and ended by the kernel should this harness be killed before it can clean up."""
    os.setsid()
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def process_group_end(process, grace=3.0):
    """The process's whole group ended, while the process runs: asked, then after grace seconds killed."""
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


class XServer:
    """Xvfb on a free display number, chosen by the server itself (-displayfd)."""

    def __init__(self, log_path, screen="1280x1024x24"):
        self.process = None
        self.name = None
        self.connection = None
        self._log = open(log_path, "wb")
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=self._log,
                stderr=subprocess.STDOUT, preexec_fn=child_setup)
            os.close(write_end)
            write_end = None
            number = self._read_display_number(read_end, timeout=15.0)
        finally:
            if write_end is not None:
                os.close(write_end)
            os.close(read_end)
        self.name = ":%d" % number
        self.connection = xdisplay.Display(self.name)

    def _read_display_number(self, read_end, timeout):
        deadline = time.monotonic() + timeout
        text = b""
        while not text.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                raise Failure("Xvfb did not report its display number within %.0f s" % timeout)
            chunk = os.read(read_end, 64)
            if not chunk:
                raise Failure("Xvfb ended before reporting its display number (exit %s)"
                              % self.process.poll())
            text += chunk
        return int(text.strip())

    def close(self):
        if self.connection is not None:
            try:
                self.connection.close()
            except Exception:
                pass
            self.connection = None
        process_group_end(self.process)
        self._log.close()


class Game:
    """The game started through scripts/run on the given display; its output goes to a file."""

    # Settings that scripts/run chooses; the test wants its choices, not the caller's.
    _RUN_SETTINGS = ("SDL12COMPAT_WINDOW_SCALING", "SDL12COMPAT_SCALE_METHOD",
                     "SDL12COMPAT_SYNC_TO_VBLANK", "SDL12COMPAT_USE_GAME_CONTROLLERS")

    def __init__(self, run_script, program, display_name, output_path, settings=None, pass_fds=()):
        """settings: further environment variables for the game; pass_fds: descriptors it inherits."""
        environment = dict(os.environ)
        for name in ("SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XAUTHORITY") + self._RUN_SETTINGS:
            environment.pop(name, None)
        environment["DISPLAY"] = display_name
        environment.update(settings or {})
        self.output_path = output_path
        self._output = open(output_path, "wb")
        self._errors_path = output_path + ".stderr"
        self._errors = open(self._errors_path, "wb")
        self.process = subprocess.Popen(
            [run_script, program], env=environment, stdin=subprocess.DEVNULL,
            stdout=self._output, stderr=self._errors, preexec_fn=child_setup, pass_fds=pass_fds)

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the game was still running %.0f s later" % timeout)

    def output(self):
        self._output.flush()
        with open(self.output_path, "rb") as output:
            return output.read().decode("utf-8", "replace")

    def errors(self):
        with open(self._errors_path, "rb") as errors:
            return errors.read().decode("utf-8", "replace")

    def close(self):
        process_group_end(self.process)
        self._output.close()
        self._errors.close()


# --- colours ---

def _expand(value, mask):
    shift = (mask & -mask).bit_length() - 1
    top = mask >> shift
    return round(((value & mask) >> shift) * 255 / top)


def load_palette(colours_tool):
    """Element name -> 8-bit (r, g, b), from the game's own 16-bit mapping of its colours."""
    lines = subprocess.run([colours_tool], check=True, capture_output=True,
                           text=True).stdout.split("\n")
    masks = [int(word, 16) for word in lines[0].split()[1:]]
    palette = {}
    for line in lines[1:]:
        if line:
            value, name = line.split(" ", 1)
            palette[name] = tuple(_expand(int(value, 16), mask) for mask in masks)
    return palette


class Classifier:
    """Turns a shown colour into the name of the element drawn in it, or '?'."""

    def __init__(self, palette):
        self.palette = palette
        self._names = {}
        for name, (r, g, b) in palette.items():
            for dr in range(-COLOUR_TOLERANCE, COLOUR_TOLERANCE + 1):
                for dg in range(-COLOUR_TOLERANCE, COLOUR_TOLERANCE + 1):
                    for db in range(-COLOUR_TOLERANCE, COLOUR_TOLERANCE + 1):
                        key = (r + dr, g + dg, b + db)
                        if key in self._names and self._names[key] != name:
                            raise Failure("elements %s and %s look alike" % (self._names[key], name))
                        self._names[key] = name

    def name(self, rgb):
        return self._names.get(rgb, "?")


# --- screenshots ---

class Frame:
    """One screenshot of the window: its pixels, and the element shown in each field cell."""

    def __init__(self, pixels, width, height, classifier):
        self.pixels = pixels          # 32-bit pixels, bytes B, G, R, unused
        self.width = width
        self.height = height
        self.scale = width // FIELD_WIDTH
        self.cells = self._cells(classifier)

    def _cells(self, classifier):
        # Each cell is read at the centre of its block of scale x scale window pixels.
        stride = self.width * 4
        step = self.scale * 4
        middle = self.scale // 2
        cells = []
        for y in range(FIELD_HEIGHT):
            row = self.pixels[(y * self.scale + middle) * stride:][:stride]
            start = middle * 4
            blue, green, red = row[start::step], row[start + 1::step], row[start + 2::step]
            cells.append([classifier.name(rgb) for rgb in zip(red, green, blue)])
        return cells

    def at(self, x, y):
        return self.cells[y][x]

    def where(self, name, x0=0, y0=0, x1=FIELD_WIDTH - 1, y1=FIELD_HEIGHT - 1):
        """The cells in [x0, x1] x [y0, y1] that show the element."""
        return {(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)
                if self.cells[y][x] == name}

    def count(self, name, x0=0, y0=0, x1=FIELD_WIDTH - 1, y1=FIELD_HEIGHT - 1):
        return len(self.where(name, x0, y0, x1, y1))

    def names(self, x0=0, y0=0, x1=FIELD_WIDTH - 1, y1=FIELD_HEIGHT - 1):
        return {self.cells[y][x] for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)}

    def blocks_uniform(self):
        """Whether every field cell is shown as a block of identical window pixels."""
        stride = self.width * 4
        for y in range(FIELD_HEIGHT):
            rows = [self.pixels[(y * self.scale + i) * stride:][:stride] for i in range(self.scale)]
            if any(row != rows[0] for row in rows[1:]):
                return False
            row = rows[0]
            columns = [row[i * 4::self.scale * 4] for i in range(self.scale)]
            for lane in range(3):
                lanes = [column[lane::4] for column in columns]
                if any(other != lanes[0] for other in lanes[1:]):
                    return False
        return True

    def save_png(self, path):
        # The X server's pixels are 32 bits, bytes B, G, R and one unused.
        Image.frombuffer("RGB", (self.width, self.height), self.pixels, "raw", "BGRX", 0, 1).save(path)


# --- the game's window ---

class Window:
    """The game's top-level window as the X server shows it."""

    def __init__(self, server, window, classifier):
        self.server = server
        self.connection = server.connection
        self.window = window
        self.id = window.id
        self.classifier = classifier
        screen = self.connection.screen()
        visual = next(v for depth in screen.allowed_depths for v in depth.visuals
                      if v.visual_id == screen.root_visual)
        if (visual.red_mask, visual.green_mask, visual.blue_mask) != (0xff0000, 0xff00, 0xff) \
                or self.connection.display.info.image_byte_order != X.LSBFirst:
            raise Failure("the X server's screen is not 8-bit little-endian RGB")
        self.root = screen.root

    @staticmethod
    def find(server, classifier, name, timeout):
        """Waits for a viewable top-level window of that name, or whose title starts
        with the name and a colon, as the game's does once it names the pen."""
        root = server.connection.screen().root
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for child in root.query_tree().children:
                try:
                    title = child.get_wm_name() or ""
                    found = (title == name or title.startswith(name + ": ")) and \
                        child.get_attributes().map_state == X.IsViewable
                except Exception:
                    continue  # a window that went away while we looked
                if found:
                    return Window(server, child, classifier)
            time.sleep(0.02)
        raise Failure("no viewable window named %r within %.0f s" % (name, timeout))

    def size(self):
        geometry = self.window.get_geometry()
        return geometry.width, geometry.height

    def grab(self):
        """The window's pixels and size. Read from the root window: the screen as the
        player sees it, whatever visual the game's window itself uses."""
        width, height = self.size()
        origin = self.window.translate_coords(self.root, 0, 0)
        image = self.root.get_image(-origin.x, -origin.y, width, height, X.ZPixmap, 0xffffffff)
        return bytes(image.data), width, height

    def screenshot(self):
        return Frame(*self.grab(), self.classifier)

    def title(self):
        """The title as a window manager shows it: _NET_WM_NAME, else WM_NAME."""
        reply = self.window.get_full_property(self.connection.intern_atom("_NET_WM_NAME"),
                                              self.connection.intern_atom("UTF8_STRING"))
        if reply is not None:
            return reply.value.decode("utf-8", "replace")
        return self.window.get_wm_name()

    def title_changes_watch(self):
        """From now on the X server reports each change of the title to title_changes."""
        self.window.change_attributes(event_mask=X.PropertyChangeMask)
        self.title_changes()

    def title_changes(self):
        """How many times _NET_WM_NAME was written since the last call."""
        self.connection.sync()
        atom = self.connection.intern_atom("_NET_WM_NAME")
        changes = 0
        while self.connection.pending_events():
            event = self.connection.next_event()
            if event.type == X.PropertyNotify and event.atom == atom:
                changes += 1
        return changes

    def protocols(self):
        atom = self.connection.intern_atom("WM_PROTOCOLS")
        reply = self.window.get_full_property(atom, Xatom.ATOM)
        names = []
        for value in (reply.value if reply else []):
            names.append(self.connection.get_atom_name(value))
        return names

    def request_close(self):
        """What a window manager sends when the player clicks the close button."""
        protocols = self.connection.intern_atom("WM_PROTOCOLS")
        delete = self.connection.intern_atom("WM_DELETE_WINDOW")
        message = xevent.ClientMessage(window=self.window, client_type=protocols,
                                       data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        self.window.send_event(message, event_mask=X.NoEventMask)
        self.connection.flush()


class VirtualPad:
    """A game controller in the game's own SDL 2 (tests/e2e/virtual_pad.cpp, preloaded),
    played through a pipe, numbered as the standard layout numbers its inputs."""

    A, B, X, Y, BACK, GUIDE, START = 0, 1, 2, 3, 4, 5, 6
    LEFT_X, LEFT_Y = 0, 1

    def __init__(self, library):
        self.library = library
        self.read_fd, write_fd = os.pipe()
        self._commands = os.fdopen(write_fd, "w")

    def settings(self, emulated=False):
        """The game's environment. Under qemu-user the preload is the emulated program's,
        not qemu's own, which runs on the host's libraries: qemu sets it in the guest."""
        settings = {"GRITTLE_VIRTUAL_PAD_FD": str(self.read_fd)}
        if emulated:
            settings["QEMU_SET_ENV"] = "LD_PRELOAD=" + self.library
        else:
            settings["LD_PRELOAD"] = self.library
        return settings

    def started(self):
        """The game holds its own end of the pipe now."""
        os.close(self.read_fd)
        self.read_fd = None

    def button(self, number, pressed):
        self._send("button %d %d" % (number, 1 if pressed else 0))

    def axis(self, number, value):
        self._send("axis %d %d" % (number, value))

    def _send(self, command):
        self._commands.write(command + "\n")
        self._commands.flush()

    def close(self):
        if self.read_fd is not None:
            os.close(self.read_fd)
            self.read_fd = None
        try:
            self._commands.close()
        except OSError:
            pass   # the game has gone: nobody reads the pipe any more


class OtherWindow:
    """A small window of another program, away from the game's, that can take the focus."""

    def __init__(self, server, x, y, size=64):
        screen = server.connection.screen()
        self.connection = server.connection
        self.window = screen.root.create_window(x, y, size, size, 0, screen.root_depth,
                                                background_pixel=screen.white_pixel)
        self.window.set_wm_name("other")
        self.window.map()
        self.connection.sync()
        self.id = self.window.id


class Input:
    """Real key presses and pointer motion through the X server (xdotool, XTEST)."""

    def __init__(self, display_name, window):
        self.environment = dict(os.environ, DISPLAY=display_name)
        self.window = window
        self.scale = 1

    def xdotool(self, *arguments):
        subprocess.run(["xdotool"] + [str(a) for a in arguments], env=self.environment,
                       check=True, stdout=subprocess.DEVNULL)

    def focus(self, window_id=None):
        """Gives the input focus to the game's window, or to another one."""
        self.xdotool("windowfocus", "--sync", window_id if window_id is not None else self.window.id)

    def point_screen(self, x, y):
        """Moves the pointer to screen pixel (x, y), wherever the game's window is."""
        self.xdotool("mousemove", x, y)

    def pointer_at(self):
        """The pointer's screen position."""
        reply = self.window.connection.screen().root.query_pointer()
        return reply.root_x, reply.root_y

    def point_pixel(self, x, y):
        """Moves the pointer to window pixel (x, y)."""
        self.xdotool("mousemove", "--window", self.window.id, x, y)

    def point(self, x, y, offset=1):
        """Moves the pointer onto field cell (x, y): window pixel cell * scale + offset."""
        self.point_pixel(x * self.scale + offset, y * self.scale + offset)

    def key_down(self, key):
        self.xdotool("keydown", key)

    def key_up(self, key):
        self.xdotool("keyup", key)

    def press(self, key, times=1):
        for _ in range(times):
            self.xdotool("keydown", key)
            self.xdotool("keyup", key)

    def button_down(self, button=1):
        self.xdotool("mousedown", button)

    def button_up(self, button=1):
        self.xdotool("mouseup", button)
