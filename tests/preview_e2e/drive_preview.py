#!/usr/bin/python3
"""Drives `solvane preview`'s page in headless Chromium, as a user would.

Starts the preview on a copy of a test image, opens the page in Debian's
Chromium through its DevTools protocol (over a pipe, so no port is opened for
it), clicks a point and checks that the image the page shows is, byte for
byte, the file `solvane render --center` writes for the Center the page shows;
drags, gives an invalid value, saves, runs the page's command line in a shell
and checks that it writes the saved file again; replaces the input on disk and
checks that the page says so and shows the new file's render; stops the preview with Ctrl-C
and checks that no other file was written. Then previews a sequence with keyframes: moves the
frame slider, checks the frame's image against `solvane render` of that frame, saves the
sequence and checks that the page's command line writes every frame again. Then previews a
video: kills its decoder and checks that the page says the next frame failed, once, and
shows the frame after it; rewrites the clip in place and checks that the page shows the new
clip's frame.

Usage: drive_preview.py --solvane PATH --image PNG [--screenshot PNG]
"""
import argparse
import base64
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WAIT_SECONDS = 60


def fail(message):
    sys.exit("preview e2e: " + message)


class DevTools:
    """The DevTools protocol over Chromium's --remote-debugging-pipe (fds 3, 4)."""

    def __init__(self, read_fd, write_fd):
        self.read_fd, self.write_fd = read_fd, write_fd
        self.pending = b""
        self.next_id = 0

    def send(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.write_fd, json.dumps(message).encode() + b"\0")

    def call(self, method, session=None, **params):
        self.send(method, session, **params)
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            reply = self.read(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    fail(f"{method}: {reply['error']}")
                return reply.get("result", {})

    def read(self, deadline):
        while b"\0" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.read_fd], [], [], left)[0]:
                fail("Chromium does not answer")
            chunk = os.read(self.read_fd, 1 << 16)
            if not chunk:
                fail("Chromium closed its pipe")
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)


def start_chromium(profile):
    chromium = shutil.which("chromium")
    if not chromium:
        fail("chromium not found (scripts/install-deps installs Debian's)")
    args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile, "--remote-debugging-pipe",
            "about:blank"]
    # Chromium's sandbox does not run as root.
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    to_browser = os.pipe()
    from_browser = os.pipe()
    # Out of the way of 3 and 4 first, where the browser expects its pipe.
    moved = [os.dup(fd) for fd in (to_browser[0], from_browser[1])]
    actions = [(os.POSIX_SPAWN_DUP2, moved[0], 3), (os.POSIX_SPAWN_DUP2, moved[1], 4),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    pid = os.posix_spawn(chromium, args, os.environ, file_actions=actions)
    for fd in moved + [to_browser[0], from_browser[1]]:
        os.close(fd)
    return pid, DevTools(from_browser[0], to_browser[1])


def stop_chromium(pid, devtools):
    try:
        devtools.send("Browser.close")
    except OSError:
        pass
    deadline = time.monotonic() + 10
    while os.waitpid(pid, os.WNOHANG) == (0, 0):
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            return
        time.sleep(0.05)


class Page:
    def __init__(self, devtools, address):
        self.devtools = devtools
        target = devtools.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = devtools.call("Target.attachToTarget", targetId=target,
                                     flatten=True)["sessionId"]
        self.call("Emulation.setDeviceMetricsOverride", width=1280, height=720,
                  deviceScaleFactor=1, mobile=False)
        self.call("Page.navigate", url=address)

    def call(self, method, **params):
        return self.devtools.call(method, session=self.session, **params)

    def eval(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True,
                           returnByValue=True)
        if "exceptionDetails" in result:
            fail(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while not self.eval(expression):
            if time.monotonic() > deadline:
                state = self.eval("JSON.stringify([document.body.dataset, "
                                  "document.getElementById('message').textContent])")
                fail(f"the page never showed {what}; its state: {state}")
            time.sleep(0.05)

    def renders(self):
        return int(self.eval("document.body.dataset.renders || 0"))

    def wait_for_final_render(self, after):
        self.wait_for(f"document.body.dataset.state === 'idle' && "
                      f"Number(document.body.dataset.renders) > {after} && "
                      f"document.body.dataset.shown === 'final'", "a final render")

    def mouse(self, kind, x, y, buttons):
        self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                  buttons=buttons, clickCount=1)

    def image_box(self):
        return self.eval("(() => { const b = document.getElementById('view')"
                         ".getBoundingClientRect(); return [b.left, b.top, b.width, b.height]; })()")

    def shown_image(self):
        if not self.eval("document.getElementById('view').src === lastRender.url"):
            fail("the stage does not show the newest render")
        data = self.eval("""fetch(document.getElementById('view').src)
            .then((r) => r.arrayBuffer()).then((buffer) => {
              const bytes = new Uint8Array(buffer);
              let text = '';
              for (let i = 0; i < bytes.length; i += 8192)
                text += String.fromCharCode(...bytes.subarray(i, i + 8192));
              return btoa(text);
            })""")
        return base64.b64decode(data)

    def center(self):
        return self.eval("valueOf('center')")


def start_preview(solvane, args):
    preview = subprocess.Popen([solvane, "preview"] + args, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    first = preview.stdout.readline()
    address = first.split(" at ")[-1].strip()
    if not address.startswith("http://127.0.0.1:"):
        fail(f"no address printed: {first!r} {preview.stderr.read() if preview.poll() else ''}")
    return preview, address


def stop_preview(preview):
    if preview.poll() is None:
        preview.send_signal(signal.SIGINT)
    try:
        preview.wait(timeout=WAIT_SECONDS)
    except subprocess.TimeoutExpired:
        preview.kill()
        fail("the preview did not stop on SIGINT")
    if preview.returncode not in (0, -signal.SIGINT):
        fail(f"the preview ended with {preview.returncode}: {preview.stderr.read()}")


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=WAIT_SECONDS, **kwargs)


def expect_near(center, point, what):
    got = [float(v) for v in center.split(",")]
    if any(abs(g - p) > 0.6 for g, p in zip(got, point)):
        fail(f"{what}: the page's Center {center} is not the point {point}")


def expect_shown_render(shown, solvane, input_path, reference, options, what):
    """The page's image `shown` must be the bytes of `solvane render INPUT REFERENCE OPTIONS`."""
    rendered = run([solvane, "render", input_path, reference, *options])
    if rendered.returncode != 0:
        fail("solvane render failed: " + rendered.stderr)
    with open(reference, "rb") as f:
        if f.read() != shown:
            fail(f"the page's image differs from solvane render {' '.join(options)}: {what}")


def check_sequence(solvane, source, devtools, scratch):
    """A sequence of three frames with keyframed Ray Length: the slider's frame is rendered
    as `solvane render` renders that frame, and Save writes the sequence."""
    work = os.path.join(scratch, "sequence")
    os.mkdir(work)
    for frame in (1, 2, 3):
        shutil.copyfile(source, os.path.join(work, f"seq.{frame:04}.png"))
    pattern = os.path.join(work, "seq.####.png")
    keyframes = ["--ray-length", "10@1", "--ray-length", "90@3",
                 "--threshold", "0.25@1", "--threshold", "0.75@3"]
    # The Center given as percentages of the layer, as the command takes it.
    preview, address = start_preview(
        solvane, [pattern, "--frames", "1-3", "--center", "25%,50%"] + keyframes)
    try:
        page = Page(devtools, address)
        page.wait_for("document.body && document.body.dataset.state === 'idle' && "
                      "document.body.dataset.renders !== '0'", "its first render")
        width, height = map(int, page.eval("[setup.width, setup.height]"))
        expect_near(page.center(), (width / 4, height / 2), "a Center of 25%,50%")
        if page.eval("document.getElementById('frameRow').hidden"):
            fail("the page shows no frame slider for frames 1-3")
        if "Keyframed: 10@1, 90@3" not in page.eval("inputs['ray-length'].keysNote.textContent"):
            fail("the page does not show Ray Length's keyframes")

        # The slider moved to frame 2: halfway between the keyframes, on frame 2's file.
        before = page.renders()
        page.eval("(() => { const s = document.getElementById('frame'); s.value = '2';"
                  " s.dispatchEvent(new Event('input')); s.dispatchEvent(new Event('change')); })()")
        page.wait_for_final_render(before)
        if page.eval("document.getElementById('frameNumber').textContent") != "2":
            fail("the page does not show frame 2's number")
        if page.eval("inputs['ray-length'].els[1].value") != "50.0":
            fail("Ray Length does not show its value at frame 2, halfway between its keyframes")
        if page.eval("inputs.threshold.els[1].value") != "0.500":
            fail("Threshold does not show its value at frame 2, halfway between its keyframes")
        expect_shown_render(page.shown_image(), solvane, os.path.join(work, "seq.0002.png"),
                            os.path.join(scratch, "frame2.png"),
                            ["--frames", "2", "--ray-length", "50", "--threshold", "0.5",
                             "--center", page.center()], "frame 2")

        # Save writes every frame; the page's command line writes them again.
        page.eval("document.getElementById('save').click()")
        page.wait_for("document.body.dataset.saved === 'yes'", "the sequence saved")
        outputs = [os.path.join(work, f"seq-rays.{frame:04}.png") for frame in (1, 2, 3)]
        saved = []
        for path in outputs:
            with open(path, "rb") as f:
                saved.append(f.read())
            os.remove(path)
        command = page.eval("document.getElementById('command').textContent")
        if ("--frames 1-3" not in command or "--ray-length 10@1 --ray-length 90@3" not in command
                or "--threshold 0.25@1 --threshold 0.75@3" not in command):
            fail("the command line lacks the frames or the keyframes: " + command)
        pasted = run(["/bin/sh", "-c", command])
        if pasted.returncode != 0:
            fail(f"the page's command line failed: {command}\n{pasted.stderr}")
        for path, bytes_saved in zip(outputs, saved):
            with open(path, "rb") as f:
                if f.read() != bytes_saved:
                    fail(f"the page's command line does not reproduce {path}: {command}")
    finally:
        stop_preview(preview)


def children_named(parent, program):
    """The processes `parent` started that run `program` and have not ended."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                state, ppid = f.read().rsplit(")", 1)[1].split()[:2]
            exe = os.path.basename(os.readlink(f"/proc/{entry}/exe"))
        except OSError:
            continue
        if int(ppid) == parent and state != "Z" and exe == program:
            found.append(int(entry))
    return found


def ended(pid):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except OSError:
            return True
        time.sleep(0.05)
    return False


def make_clip(path, source):
    done = run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                f"{source}=s=64x48:r=24", "-frames:v", "6", "-c:v", "ffv1", "-pix_fmt", "rgba",
                path])
    if done.returncode != 0:
        fail("ffmpeg could not make a clip: " + done.stderr)


def check_video(solvane, devtools, scratch):
    """A video: its decoder killed, the next frame fails once, on the page, and the one after
    is the command's render again; the clip rewritten in place, the page shows the new clip."""
    work = os.path.join(scratch, "video")
    os.mkdir(work)
    clip = os.path.join(work, "clip.mkv")
    make_clip(clip, "testsrc2")
    preview, address = start_preview(solvane, [clip, "--center", "20,20"])
    try:
        page = Page(devtools, address)
        page.wait_for("document.body && document.body.dataset.state === 'idle' && "
                      "document.body.dataset.renders !== '0'", "its first render")

        def show_frame(frame, scrubbed=True):
            # Unscrubbed, the one final request: a draft before it could meet the dead
            # decoder in its stead, and be cancelled unseen.
            events = ["input", "change"] if scrubbed else ["change"]
            page.eval("(() => { const s = document.getElementById('frame');"
                      f" s.value = '{frame}';"
                      + "".join(f" s.dispatchEvent(new Event('{e}'));" for e in events)
                      + " })()")

        def expect_command_render(frame, what):
            reference = os.path.join(scratch, "video-frame.png")
            rendered = run([solvane, "render", clip, reference, "--frames", str(frame),
                            "--center", "20,20"])
            if rendered.returncode != 0:
                fail("solvane render failed: " + rendered.stderr)
            with open(reference, "rb") as f:
                if f.read() != page.shown_image():
                    fail(f"the page's frame {frame} {what} differs from solvane render")

        decoders = children_named(preview.pid, "solvane-decode")
        if not decoders:
            fail("the preview of a video runs no decoder")
        for pid in decoders:
            os.kill(pid, signal.SIGKILL)
            if not ended(pid):
                fail("the decoder did not end on SIGKILL")
        show_frame(2, scrubbed=False)
        page.wait_for("document.getElementById('message').className === 'error' && "
                      "document.body.dataset.state === 'idle'", "the frame failed")
        message = page.eval("document.getElementById('message').textContent")
        if not message.startswith("frame 2 failed: ") or message.count("frame 2 failed") != 1:
            fail(f"the page does not say once that frame 2 failed: {message!r}")
        before = page.renders()
        show_frame(3)
        page.wait_for_final_render(before)
        if page.eval("document.getElementById('message').textContent"):
            fail("the failure is still shown after a frame rendered")
        expect_command_render(3, "after the decoder died")

        # Rewritten in place: the next frame is the new clip's.
        other = os.path.join(scratch, "other.mkv")
        make_clip(other, "smptebars")
        with open(other, "rb") as source, open(clip, "r+b") as target:
            target.truncate(0)
            target.write(source.read())
        before = page.renders()
        show_frame(4)
        page.wait_for_final_render(before)
        if "changed on disk" not in page.eval("document.getElementById('inputNote').textContent"):
            fail("the page does not say the clip was read again")
        expect_command_render(4, "of the clip rewritten")
    finally:
        stop_preview(preview)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--solvane", required=True)
    parser.add_argument("--image", required=True)
    parser.add_argument("--screenshot")
    options = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="solvane-preview-e2e-")
    work = os.path.join(scratch, "work")
    os.mkdir(work)
    name = os.path.splitext(os.path.basename(options.image))[0]
    image = os.path.join(work, name + ".png")
    shutil.copyfile(options.image, image)
    output = os.path.join(work, name + "-rays.png")
    preview = None
    browser = devtools = None
    try:
        preview, address = start_preview(options.solvane, [image])
        browser, devtools = start_chromium(os.path.join(scratch, "profile"))
        page = Page(devtools, address)
        page.wait_for("document.body && document.body.dataset.state === 'idle' && "
                      "document.body.dataset.renders !== '0'", "its first render")
        width, height = map(int, page.eval("[setup.width, setup.height]"))
        left, top, shown_width, shown_height = page.image_box()
        scale = width / shown_width

        # A click sets the Center where it lands; the page shows the command's render there.
        x, y = left + 0.42 * shown_width, top + 0.5 * shown_height
        before = page.renders()
        page.mouse("mousePressed", x, y, 1)
        page.mouse("mouseReleased", x, y, 0)
        page.wait_for_final_render(before)
        center = page.center()
        expect_near(center, ((x - left) * scale, (y - top) * scale), "click")
        reference = os.path.join(scratch, "reference.png")
        expect_shown_render(page.shown_image(), options.solvane, image, reference,
                            ["--center", center], "a click")
        if options.screenshot:
            shot = page.call("Page.captureScreenshot", format="png")["data"]
            with open(options.screenshot, "wb") as f:
                f.write(base64.b64decode(shot))

        # A drag ends with a full-quality render at the point where it stops.
        before = page.renders()
        x2, y2 = left + 0.7 * shown_width, top + 0.6 * shown_height
        page.mouse("mousePressed", x, y, 1)
        for step in range(1, 11):
            page.mouse("mouseMoved", x + (x2 - x) * step / 10, y + (y2 - y) * step / 10, 1)
        page.mouse("mouseReleased", x2, y2, 0)
        page.wait_for_final_render(before)
        expect_near(page.center(), ((x2 - left) * scale, (y2 - top) * scale), "drag")

        # A value out of range: the command line's message, shown on the page.
        page.eval("(() => { const n = inputs.intensity.els[1]; n.value = '40000';"
                  " n.dispatchEvent(new Event('change')); })()")
        page.wait_for("document.getElementById('message').className === 'error' && "
                      "document.body.dataset.state === 'idle'", "an error")
        expected = run([options.solvane, "render", image, os.path.join(scratch, "x.png"),
                        "--intensity", "40000"]).stderr.strip()
        message = page.eval("document.getElementById('message').textContent")
        if "solvane: " + message != expected:
            fail(f"the page says {message!r}, the command {expected!r}")
        before = page.renders()
        page.eval("(() => { const n = inputs.intensity.els[1]; n.value = '150';"
                  " n.dispatchEvent(new Event('change')); })()")
        page.wait_for_final_render(before)

        # The threshold, a slider of the page's own: rays from what is brighter only.
        before = page.renders()
        page.eval("(() => { const n = inputs.threshold.els[1]; n.value = '0.5';"
                  " n.dispatchEvent(new Event('change')); })()")
        page.wait_for_final_render(before)
        expect_shown_render(page.shown_image(), options.solvane, image, reference,
                            ["--center", page.center(), "--intensity", "150", "--threshold", "0.5"],
                            "the threshold")

        # Save, then the command line as pasted into a shell writes the same file.
        page.eval("document.getElementById('save').click()")
        page.wait_for("document.body.dataset.saved === 'yes'", "the render saved")
        with open(output, "rb") as f:
            saved = f.read()
        os.remove(output)
        command = page.eval("document.getElementById('command').textContent")
        if "--intensity 150" not in command or "--threshold 0.5" not in command:
            fail("the command line lacks the page's values: " + command)
        # The same settings as the frei0r plug-in's values: Intensity 150 of
        # the slider's 0 to 1000, the threshold last, the rest at their defaults.
        frei0r = page.eval("document.getElementById('frei0r').textContent")
        if not (frei0r.startswith("frei0r=filter_name=solvane:filter_params=")
                and frei0r.endswith("|0.15|0.75|fade|n|n|1/0.9019607843137255/0.25098039215686274"
                                    "|replace|0.5")):
            fail("the page's frei0r values are not its settings: " + frei0r)
        pasted = run(["/bin/sh", "-c", command])
        if pasted.returncode != 0:
            fail(f"the page's command line failed: {command}\n{pasted.stderr}")
        with open(output, "rb") as f:
            if f.read() != saved:
                fail("the page's command line does not reproduce the saved render: " + command)

        # The input replaced on disk: the next render is the new file's, and the page says so.
        replacement = os.path.join(scratch, "replacement.png")
        shutil.copyfile(output, replacement)
        os.replace(replacement, image)
        before = page.renders()
        page.eval("(() => { const n = inputs.intensity.els[1]; n.value = '160';"
                  " n.dispatchEvent(new Event('change')); })()")
        page.wait_for_final_render(before)
        note = page.eval("document.getElementById('inputNote').textContent")
        if note != f"{image} changed on disk and was read again ({width} x {height})":
            fail(f"the page does not say the input was read again: {note!r}")
        expect_shown_render(page.shown_image(), options.solvane, image, reference,
                            ["--center", page.center(), "--intensity", "160", "--threshold", "0.5"],
                            "after the input changed, the new file's render")
        stop_preview(preview)
        files = sorted(os.listdir(work))
        if files != sorted([os.path.basename(image), os.path.basename(output)]):
            fail(f"the preview left files besides its output: {files}")
        check_sequence(options.solvane, options.image, devtools, scratch)
        check_video(options.solvane, devtools, scratch)
    finally:
        if browser:
            stop_chromium(browser, devtools)
        if preview:
            stop_preview(preview)
    shutil.rmtree(scratch)
    print("preview e2e: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
