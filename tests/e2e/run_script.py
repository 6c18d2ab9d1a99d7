#!/usr/bin/env python3
"""scripts/run's choices, read from the environment it hands the program.

The program it starts is env(1), which prints that environment and ends. Each case
starts a private Xvfb with a screen of its own size (and, for one, a window manager's
work area) and checks the window scale and the driver that scripts/run chooses.

    run_script.py --run-script scripts/run --artefacts DIR
"""
import argparse
import os
import subprocess
import sys

import xsession

# name, Xvfb screen, the work area a window manager would publish, settings, expected scale
SCREEN_CASES = [
    ("a large screen takes three times", "1280x1024x24", None, {}, "3"),
    ("a 1024 x 600 screen takes twice", "1024x600x24", None, {}, "2"),
    ("panels leave 1280 x 700: twice", "1280x1024x24", "0, 32, 1280, 700", {}, "2"),
    ("a 600 x 400 screen takes once", "600x400x24", None, {}, "1"),
    ("the user's own scale wins", "1024x600x24", None, {"SDL12COMPAT_WINDOW_SCALING": "3"}, "3"),
]


def run_environment(run_script, settings):
    """What scripts/run hands the program, as a dict, and what it said on stderr."""
    environment = dict(os.environ)
    for name in ("SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "SDL12COMPAT_WINDOW_SCALING"):
        environment.pop(name, None)
    environment.update(settings)
    result = subprocess.run([run_script, "/usr/bin/env"], env=environment, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=30, check=True)
    values = dict(line.split("=", 1) for line in result.stdout.decode().splitlines() if "=" in line)
    return values, result.stderr.decode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run-script", required=True)
    parser.add_argument("--artefacts", required=True)
    options = parser.parse_args()
    os.makedirs(options.artefacts, exist_ok=True)
    failures = 0
    for index, (name, screen, work_area, settings, expected) in enumerate(SCREEN_CASES):
        server = xsession.XServer(os.path.join(options.artefacts, "run-script-xvfb-%d.log" % index), screen)
        try:
            if work_area is not None:
                subprocess.run(["xprop", "-display", server.name, "-root", "-f", "_NET_WORKAREA", "32c",
                                "-set", "_NET_WORKAREA", work_area], check=True, timeout=10)
            values, _ = run_environment(options.run_script, dict(settings, DISPLAY=server.name))
        finally:
            server.close()
        scale = values.get("SDL12COMPAT_WINDOW_SCALING")
        driver = values.get("SDL_VIDEODRIVER")
        ok = scale == expected and driver is None
        failures += not ok
        print("%s: %s (scale %s, driver %s)" % ("ok" if ok else "FAILED", name, scale, driver))

    # A display that is named but has no server behind it: the windowless driver, said so.
    values, errors = run_environment(options.run_script, {"DISPLAY": ":999"})
    ok = values.get("SDL_VIDEODRIVER") == "dummy" and "does not answer" in errors
    failures += not ok
    print("%s: a display that does not answer runs windowless (driver %s; %s)"
          % ("ok" if ok else "FAILED", values.get("SDL_VIDEODRIVER"), errors.strip()))
    total = len(SCREEN_CASES) + 1
    print("%d passed, %d failed" % (total - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
