#!/usr/bin/env python3
"""The frei0r plug-in in a real host: ffmpeg, melt or gst-launch-1.0.

Every frame the host writes (RGBA PNG) must equal `solvane render` of the same
input frame with the same settings, every pixel (colour under alpha 0 aside),
for each case of CASES, on an opaque clip made from ffmpeg's testsrc2 and one
with transparency made from it. A refused value must be said once, a long
one cut. Then the host must report a plug-in that cannot find the module and
end without a crash.

Usage: frei0r_hosts_test.py --host ffmpeg|melt|gst --plugin-dir DIR
       --solvane PATH [--preload LIBRARY] [--size WxH ...]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

FRAMES = 2

# The plug-in's parameters with the module's defaults, as frei0r values.
DEFAULTS = {
    "Center X": 0.5,
    "Center Y": 0.5,
    "Intensity": 0.1,
    "Ray Length": 0.75,
    "Burst": "fade",
    "Halo Alpha": False,
    "Set Color": False,
    "Color": (1.0, 230 / 255, 64 / 255),
    "Composite": "replace",
    "Threshold": 0.0,
}
ORDER = list(DEFAULTS)

# name, frei0r values, the same settings as `solvane render` options. Ray
# Length 0.2 of -100..100 is -60; Intensity 0.3 of 0..1000 is 300; a colour
# channel c is round(255 c). Center X and Y become pixels of the frame.
CASES = [
    ("defaults", {}, []),
    ("ray length, burst and colour",
     {"Ray Length": 0.2, "Burst": "straight", "Set Color": True, "Color": (1.0, 0.0, 0.5)},
     ["--ray-length", "-60", "--burst", "straight", "--set-color", "--color", "255,0,128"]),
    ("screened above a threshold", {"Threshold": 0.6, "Composite": "screen"},
     ["--threshold", "0.6", "--composite", "screen"]),
    ("over, off centre",
     {"Composite": "over", "Intensity": 0.3, "Center X": 0.25, "Center Y": 0.75},
     ["--composite", "over", "--intensity", "300"]),
    ("add with halo", {"Composite": "add", "Halo Alpha": True}, ["--composite", "add", "--halo-alpha"]),
    ("screen from the centre", {"Composite": "screen", "Burst": "center"},
     ["--composite", "screen", "--burst", "center"]),
]


def fail(message):
    # The script that failed: the editors' tests share these helpers.
    print(f"{os.path.basename(sys.argv[0])}: FAILED: {message}", file=sys.stderr)
    sys.exit(1)


# A host that hangs fails the test with its command line, not at ctest's limit.
HOST_TIMEOUT = 600


def run(args, env=None, check=True):
    try:
        done = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=HOST_TIMEOUT)
    except subprocess.TimeoutExpired:
        fail(f"{' '.join(args)} did not end within {HOST_TIMEOUT} s")
    if check and done.returncode != 0:
        fail(f"{' '.join(args)} exited {done.returncode}: {done.stderr[-2000:]}")
    return done


def ffmpeg(*args):
    return run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args])


def make_clips(folder, width, height, frames=FRAMES):
    """The input frames as PNG files in_NAME_N.png and as a lossless FFV1 clip."""
    padded = f"testsrc2=s={width + 16}x{height + 16}:r=25,crop={width}:{height}:0:0,format=rgba"
    alpha = ("geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)'"
             ":a='if(lt(hypot(X-W/2,Y-H/2),H/3),255,X*255/W)'")
    clips = {"opaque": padded, "transparent": f"{padded},{alpha}"}
    for name, graph in clips.items():
        ffmpeg("-f", "lavfi", "-i", graph, "-frames:v", str(frames), "-pix_fmt", "rgba",
               f"{folder}/in_{name}_%d.png")
        ffmpeg("-framerate", "25", "-i", f"{folder}/in_{name}_%d.png", "-c:v", "ffv1",
               "-pix_fmt", "bgra", f"{folder}/in_{name}.mkv")
    return list(clips)


def values_of(case_values):
    values = dict(DEFAULTS)
    values.update(case_values)
    return values


def number(value):
    return repr(float(value))


def ffmpeg_params(values):
    texts = []
    for name in ORDER:
        value = values[name]
        if isinstance(value, bool):
            texts.append("y" if value else "n")
        elif isinstance(value, tuple):
            texts.append("/".join(number(v) for v in value))
        elif isinstance(value, float):
            texts.append(number(value))
        else:
            texts.append(value)
    return "|".join(texts)


def run_ffmpeg(folder, clip, case_values, out, env):
    graph = "frei0r=filter_name=solvane"
    if case_values:
        graph += ":filter_params=" + ffmpeg_params(values_of(case_values))
    return run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-framerate", "25", "-i",
                f"{folder}/in_{clip}_%d.png", "-vf", graph, "-pix_fmt", "rgba", "-start_number", "1",
                out], env=env)


def run_melt(folder, clip, case_values, out, env):
    properties = []
    for name, value in case_values.items():
        if isinstance(value, bool):
            value = "1" if value else "0"
        elif name == "Color":
            value = "#" + "".join(f"{round(255 * c):02x}" for c in value)
        elif isinstance(value, float):
            value = number(value)
        properties.append(f"{name}={value}")
    # real_time=0: melt's consumer otherwise drops frames it cannot render in
    # time, which a loaded machine makes happen.
    return run(["melt", "-quiet", f"{folder}/in_{clip}.mkv", "-filter", "frei0r.solvane",
                *properties, "-consumer", f"avformat:{out}", "vcodec=png", "pix_fmt=rgba",
                "real_time=0"], env=env)


def run_gst(folder, clip, case_values, out, env):
    properties = []
    for name, value in case_values.items():
        key = name.lower().replace(" ", "-")
        if isinstance(value, bool):
            properties.append(f"{key}={'true' if value else 'false'}")
        elif name == "Color":
            properties += [f"color-{c}={number(v)}" for c, v in zip("rgb", value)]
        elif isinstance(value, float):
            properties.append(f"{key}={number(value)}")
        else:
            properties.append(f"{key}={value}")
    return run(["gst-launch-1.0", "-q", "multifilesrc", f"location={folder}/in_{clip}_%d.png",
                "start-index=1", f"stop-index={FRAMES}", "caps=image/png,framerate=25/1", "!",
                "pngdec", "!", "videoconvert", "!", "video/x-raw,format=RGBA", "!",
                "frei0r-filter-solvane", *properties, "!", "videoconvert", "!",
                "video/x-raw,format=RGBA", "!", "pngenc", "!", "multifilesink", "index=1",
                f"location={out}"], env=env)


HOSTS = {"ffmpeg": run_ffmpeg, "melt": run_melt, "gst": run_gst}


def raw_frames(pattern):
    """The sequence's frames from 1 on, as bytes R, G, B, A, through ffmpeg."""
    done = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-start_number", "1", "-i",
                           pattern, "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        fail(f"cannot read {pattern}: {done.stderr.decode()[-500:]}")
    return done.stdout


def first_difference(got, expected):
    if len(got) != len(expected):
        return f"{len(got)} bytes of frames, not {len(expected)}"
    for i in range(0, len(got), 4):
        a, b = got[i:i + 4], expected[i:i + 4]
        if a != b and not (a[3] == 0 and b[3] == 0):
            return f"pixel {i // 4}: {tuple(a)} instead of {tuple(b)}"
    return None


def solvane_args(case_values, options, width, height):
    if "Center X" not in case_values:
        return options
    x, y = case_values["Center X"], case_values["Center Y"]
    return ["--center", f"{x * width!r},{y * height!r}", *options]


def check_cases(host, folder, clips, solvane, width, height, env):
    for clip in clips:
        # Every case on the clip with transparency, the first three on the opaque one.
        for name, case_values, options in CASES if clip == "transparent" else CASES[:3]:
            out = f"{folder}/out_%d.png"
            ref = f"{folder}/ref_%d.png"
            for pattern in (out, ref):
                for frame in range(1, FRAMES + 2):
                    if os.path.exists(pattern % frame):
                        os.remove(pattern % frame)
            HOSTS[host](folder, clip, case_values, out, env)
            run([solvane, "render", f"{folder}/in_{clip}_%d.png", ref, "--frames", f"1-{FRAMES}",
                 *solvane_args(case_values, options, width, height)])
            difference = first_difference(raw_frames(out), raw_frames(ref))
            if difference:
                fail(f"{host}, {width}x{height} {clip} clip, {name}: {difference}")


def check_refusal_said_once(host, folder, env):
    """A refused value is said once, however the host makes its instances and
    sets its values (melt without a profile builds its graph twice and sets
    every value on each frame), and a long one is cut as the command cuts it."""
    long_value = "y" * 100000
    said = HOSTS[host](folder, "opaque", {"Burst": "sideways", "Composite": long_value},
                       f"{folder}/refused_%d.png", env).stderr
    for part in ("Burst 'sideways' refused", "Composite 'y"):
        if said.count(part) != 1:
            fail(f"{host} said {part!r} {said.count(part)} times: {said[-2000:]}")
    if "(100000 characters)" not in said or "y" * 100 in said:
        fail(f"{host}: the long value is not cut as the command cuts it: {said[-2000:]}")


def check_missing_module(host, folder, env):
    missing = dict(env, SOLVANE_MODULE=f"{folder}/no-such-module.so")
    done = subprocess.run(
        {"ffmpeg": ["ffmpeg", "-nostdin", "-v", "error", "-y", "-framerate", "25", "-i",
                    f"{folder}/in_opaque_%d.png", "-vf", "frei0r=filter_name=solvane",
                    f"{folder}/missing_%d.png"],
         "melt": ["melt", "-quiet", f"{folder}/in_opaque.mkv", "-filter", "frei0r.solvane",
                  "-consumer", f"avformat:{folder}/missing_%d.png", "vcodec=png"],
         "gst": ["gst-launch-1.0", "-q", "videotestsrc", "num-buffers=1", "!", "videoconvert",
                 "!", "frei0r-filter-solvane", "!", "fakesink"]}[host],
        env=missing, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
        timeout=HOST_TIMEOUT)
    if done.returncode < 0 or done.returncode >= 128:
        fail(f"{host} ended by signal with a missing module: {done.stderr[-1000:]}")
    if "no-such-module.so" not in done.stderr:
        fail(f"{host} did not report the missing module: {done.stderr[-1000:]}")
    # MLT drops a filter it cannot construct and goes on; the others stop.
    if host != "melt" and done.returncode == 0:
        fail(f"{host} succeeded with a missing module")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", choices=HOSTS, required=True)
    parser.add_argument("--plugin-dir", required=True)
    parser.add_argument("--solvane", required=True)
    parser.add_argument("--preload", default="")
    parser.add_argument("--size", action="append", default=[])
    args = parser.parse_args()
    for tool in ("ffmpeg", {"ffmpeg": "ffmpeg", "melt": "melt", "gst": "gst-launch-1.0"}[args.host]):
        if not shutil.which(tool):
            fail(f"{tool} not found (scripts/install-deps installs it)")

    folder = tempfile.mkdtemp(prefix=f"solvane-frei0r-{args.host}-")
    try:
        env = dict(os.environ, FREI0R_PATH=os.path.abspath(args.plugin_dir),
                   GST_REGISTRY=f"{folder}/gst-registry.bin")
        env.pop("SOLVANE_MODULE", None)
        if args.preload:
            # The sanitizer's runtime comes first in a host that is not built with it;
            # the hosts' own leaks are theirs.
            env["LD_PRELOAD"] = args.preload
            env["ASAN_OPTIONS"] = "detect_leaks=0:" + env.get("ASAN_OPTIONS", "")
        for size in args.size or ["176x96"]:
            width, height = (int(n) for n in size.split("x"))
            clips = make_clips(folder, width, height)
            check_cases(args.host, folder, clips, args.solvane, width, height, env)
        check_refusal_said_once(args.host, folder, env)
        check_missing_module(args.host, folder, env)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
