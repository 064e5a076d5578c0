#!/usr/bin/env python3
"""Debian's Kdenlive and Shotcut load what `cmake --install` puts in place.

The build is installed into a scratch prefix that the editor reads: Kdenlive
through XDG_DATA_DIRS, Shotcut from the share/ beside its executable (a copy
of /usr/bin/shotcut in the prefix's bin/, with Shotcut's own files linked in
beside ours). The editor then runs under Xvfb (xvfb-run) on a session bus of
its own with a project as editor_projects.py writes it, and is driven with
xdotool: it must list the effect, show its panel, and say nothing about our
files in its log. Shotcut's panel and player handle are then used as a person
would: the Center dragged, the Composite chosen, the project saved, and the
saved project must hold what they set. Each editor run has its own timeout.

Usage: editors_gui_test.py --editor kdenlive|shotcut --build-dir DIR
       [--cmake PATH] [--screenshots DIR]
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_projects  # noqa: E402
import frei0r_hosts_test as hosts  # noqa: E402
from editor_projects_test import FRAMES, HEIGHT, WIDTH, check_render  # noqa: E402
SCREEN = (1600, 1000)
# One editor run, start to end, under a loaded machine.
EDITOR_TIMEOUT = 240


class Session:
    """The editor under the X server xvfb-run started, its log, and xdotool."""

    def __init__(self, folder, command, env, screenshots):
        self.folder, self.screenshots = folder, screenshots
        self.deadline = time.monotonic() + EDITOR_TIMEOUT
        self.log_path = f"{folder}/editor.log"
        self.log = open(self.log_path, "w", encoding="utf-8")
        self.process = subprocess.Popen(command, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        self.env = env

    def text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as file:
            return file.read()

    def wait_for(self, pattern, what, seconds=None):
        """Until the log matches; with `seconds`, False once they have passed."""
        until = time.monotonic() + seconds if seconds else self.deadline
        while not re.search(pattern, self.text()):
            if self.process.poll() is not None:
                hosts.fail(f"the editor ended ({self.process.returncode}) before {what}:"
                           f" {self.text()[-2000:]}")
            if time.monotonic() > self.deadline:
                self.screenshot("timeout")
                hosts.fail(f"no {what} within {EDITOR_TIMEOUT} s: {self.text()[-2000:]}")
            if time.monotonic() > until:
                return False
            time.sleep(0.5)
        return True

    def xdotool(self, *args):
        remaining = max(1, self.deadline - time.monotonic())
        done = subprocess.run(["xdotool", *args], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=remaining)
        return done.stdout.strip()

    def window(self, pattern):
        while time.monotonic() < self.deadline:
            ids = self.xdotool("search", "--onlyvisible", "--name", pattern).split()
            if ids:
                return ids[0]
            time.sleep(0.5)
        hosts.fail(f"no window named {pattern!r} within {EDITOR_TIMEOUT} s")

    def click(self, x, y, pause=1.5):
        self.xdotool("mousemove", str(x), str(y), "click", "1")
        time.sleep(pause)

    def screenshot(self, name):
        if self.screenshots:
            os.makedirs(self.screenshots, exist_ok=True)
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-video_size",
                            f"{SCREEN[0]}x{SCREEN[1]}", "-i", self.env["DISPLAY"], "-frames:v",
                            "1", f"{self.screenshots}/{name}.png"], env=self.env, timeout=60)

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.log.close()


def check_log(session, pattern):
    """No line of the log about our files (warnings of the editors' own QML
    and of the machine's missing sound card are theirs)."""
    ours = [line for line in session.text().splitlines() if re.search(pattern, line)]
    if ours:
        hosts.fail("the editor said about our files:\n" + "\n".join(ours[:20]))


def base_env(folder):
    env = dict(os.environ, HOME=f"{folder}/home", XDG_CONFIG_HOME=f"{folder}/home/.config",
               XDG_RUNTIME_DIR=f"{folder}/home/run")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    env.pop("SOLVANE_MODULE", None)
    return env


def run_shotcut(folder, prefix, project, screenshots):
    # Shotcut reads its QML from ../share/shotcut beside its executable.
    shutil.copy2("/usr/bin/shotcut", f"{prefix}/bin/shotcut")
    ours = f"{prefix}/share/shotcut"
    for name in os.listdir("/usr/share/shotcut"):
        if name != "qml":
            os.symlink(f"/usr/share/shotcut/{name}", f"{ours}/{name}")
    for name in os.listdir("/usr/share/shotcut/qml"):
        if name != "filters":
            os.symlink(f"/usr/share/shotcut/qml/{name}", f"{ours}/qml/{name}")
    for name in os.listdir("/usr/share/shotcut/qml/filters"):
        os.symlink(f"/usr/share/shotcut/qml/filters/{name}", f"{ours}/qml/filters/{name}")
    env = dict(base_env(folder), FREI0R_PATH=f"{prefix}/lib/frei0r-1:/usr/lib/frei0r-1")
    session = Session(folder, [f"{prefix}/bin/shotcut", project], env, screenshots)
    try:
        session.wait_for(r'added filter "Solvane"', "Solvane among Shotcut's filters")
        window = session.window(r"project\.mlt - Shotcut")
        session.xdotool("windowmove", window, "0", "0", "windowsize", window, *map(str, SCREEN))
        time.sleep(2)
        session.screenshot("shotcut-opened")
        # The timeline zoomed to fit, the clip selected, the Filters tab shown:
        # the filter's panel and player handle open. Again while a slow
        # machine has not laid out the window when the clicks come.
        handle = r'showStatusMessage> "Drag the circle to move the Center"'
        while True:
            session.click(933, 766)
            session.click(219, 860)
            session.click(103, 709)
            if session.wait_for(handle, "player handle for the Center", seconds=20):
                break
        session.screenshot("shotcut-panel")
        # The Center's handle dragged up and left on the player (from the
        # project's Center at the first frame, in the player's video area),
        # Screen chosen from the Composite list, the project saved.
        video = (617, 176, 652, 356)
        x, y = (video[0] + 0.5 * video[2], video[1] + 0.625 * video[3])
        session.xdotool("mousemove", str(round(x)), str(round(y)), "mousedown", "1")
        for step in range(1, 6):
            time.sleep(0.2)
            session.xdotool("mousemove", str(round(x - 30 * step)), str(round(y - 25 * step)))
        session.xdotool("mouseup", "1")
        time.sleep(1)
        session.click(190, 541)
        session.click(132, 631)
        session.screenshot("shotcut-changed")
        before = os.path.getmtime(project)
        session.xdotool("key", "ctrl+s")
        while os.path.getmtime(project) == before:
            if time.monotonic() > session.deadline:
                hosts.fail(f"Shotcut did not save the project within {EDITOR_TIMEOUT} s")
            time.sleep(0.5)
        time.sleep(1)
        check_log(session, r"filters/solvane/|^\[(Warning|Error|Critical|Fatal) *\].*(?i:solvane)")
    finally:
        session.close()
    check_saved_shotcut(folder, prefix, project)


def check_saved_shotcut(folder, prefix, project):
    """What the drag and the list set, in the project as Shotcut saved it,
    rendered by melt as `solvane render` renders it."""
    written, saved = editor_projects.SHOTCUT_SETTINGS, editor_projects.saved_settings(project)
    if "threads" in saved:
        hosts.fail(f"Shotcut set threads={saved['threads']} on the filter")
    if saved.get("8") != "screen":
        hosts.fail(f"Composite is {saved.get('8')!r} after choosing Screen")
    for name in ("0", "1"):
        first, rest = saved[name][0], saved[name][1:]
        if not first[1] < written[name][0][1] - 0.05 or rest != written[name][1:]:
            hosts.fail(f"Center keyframes {saved['0']}, {saved['1']} after the drag from"
                       f" {written['0']}, {written['1']}")
    options = editor_projects.solvane_options(editor_projects.every_frame(saved, FRAMES), WIDTH,
                                              HEIGHT)
    check_render(folder, project, options, f"{prefix}/lib/frei0r-1", f"{prefix}/bin/solvane",
                 "the project Shotcut saved")


def run_kdenlive(folder, prefix, project, screenshots):
    env = dict(base_env(folder), XDG_DATA_DIRS=f"{prefix}/share:/usr/share",
               FREI0R_PATH=f"{prefix}/lib/frei0r-1:/usr/lib/frei0r-1",
               QT_LOGGING_RULES="*.debug=true;qt.*.debug=false")
    session = Session(folder, ["kdenlive", project], env, screenshots)
    try:
        # Opening the project builds the clip's effect from our description:
        # all ten parameters, none of an unknown type.
        session.wait_for(r'END parsing of  "frei0r\.solvane" \. Number of found parameters 10',
                         "Kdenlive's panel of the effect from our description")
        window = session.window(r"project / .* fps")
        time.sleep(2)
        # A dialog (project errors, unknown effects) is a window of its own.
        names = [session.xdotool("getwindowname", w)
                 for w in session.xdotool("search", "--onlyvisible", "--name", ".").split()]
        if names != [session.xdotool("getwindowname", window)]:
            session.screenshot("kdenlive-dialog")
            hosts.fail(f"Kdenlive opened with other windows: {names}")
        session.xdotool("windowmove", window, "0", "0", "windowsize", window, *map(str, SCREEN))
        time.sleep(2)
        # For the eye: the timeline zoomed in, the clip selected, its effect stack shown.
        for _ in range(14):
            session.click(1560, 983, pause=0.3)
        session.click(200, 553)
        session.click(1360, 952)
        session.screenshot("kdenlive-panel")
        check_log(session, r'plugin not available: "frei0r\.solvane"|frei0r_solvane\.xml'
                           r"|Unknown type|Invalid clip|cannot be read|Effect broken")
    finally:
        session.close()


EDITORS = {"kdenlive": run_kdenlive, "shotcut": run_shotcut}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--editor", choices=["kdenlive", "shotcut"], required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--screenshots", default="")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--folder", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inner:
        # Under xvfb-run and the session bus: the editor itself.
        prefix = f"{args.folder}/prefix"
        write, settings, extension = editor_projects.EDITORS[args.editor]
        project = f"{args.folder}/project{extension}"
        with open(project, "w", encoding="utf-8") as file:
            file.write(write(f"{args.folder}/in_opaque.mkv", WIDTH, HEIGHT, FRAMES, settings))
        EDITORS[args.editor](args.folder, prefix, project, args.screenshots)
        return
    for tool in ("xvfb-run", "dbus-run-session", "xdotool", "ffmpeg", args.editor):
        if not shutil.which(tool):
            hosts.fail(f"{tool} not found (scripts/install-deps installs it)")
    folder = tempfile.mkdtemp(prefix=f"solvane-{args.editor}-gui-")
    try:
        hosts.run([args.cmake, "--install", args.build_dir, "--prefix", f"{folder}/prefix"])
        hosts.make_clips(folder, WIDTH, HEIGHT, FRAMES)
        command = ["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN[0]}x{SCREEN[1]}x24 -nolisten tcp",
                   "dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inner",
                   "--editor", args.editor, "--folder", folder, "--build-dir", args.build_dir,
                   "--screenshots", os.path.abspath(args.screenshots) if args.screenshots else ""]
        outer = subprocess.Popen(command, start_new_session=True)
        try:
            status = outer.wait(timeout=EDITOR_TIMEOUT + 60)
        except subprocess.TimeoutExpired:
            os.killpg(outer.pid, signal.SIGKILL)
            outer.wait()
            hosts.fail(f"{args.editor} under Xvfb did not end within {EDITOR_TIMEOUT + 60} s")
        if status != 0:
            sys.exit(status)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
