#!/usr/bin/env python3
"""Projects as Kdenlive and Shotcut save them, rendered by melt.

Every frame melt renders of the editor's project (RGBA PNG, real_time=0)
must equal `solvane render` of the same input frames with the same settings,
keyframes as MLT interpolates them, every pixel. The clip is opaque, as
editors' footage is, so that the tracks' compositing onto black leaves the
filter's frames as they are.

Usage: editor_projects_test.py --editor kdenlive|shotcut --plugin-dir DIR
       --solvane PATH
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_projects  # noqa: E402
import frei0r_hosts_test as hosts  # noqa: E402

FRAMES = 6
WIDTH, HEIGHT = 176, 96


def check_render(folder, project, options, plugin_dir, solvane, label):
    """melt's frames of the project against `solvane render` of the clip's
    frames (in_opaque_N.png in folder) with the options."""
    # The stock frei0r folder too, for the editors' own track blends; Qt's
    # offscreen platform for Kdenlive's (qtblend) without X.
    env = dict(os.environ, FREI0R_PATH=f"{os.path.abspath(plugin_dir)}:/usr/lib/frei0r-1",
               QT_QPA_PLATFORM="offscreen")
    env.pop("SOLVANE_MODULE", None)
    out, ref = f"{folder}/out_%d.png", f"{folder}/ref_%d.png"
    hosts.run(["melt", "-quiet", project, "-consumer", f"avformat:{out}", "vcodec=png",
               "pix_fmt=rgba", "real_time=0"], env=env)
    hosts.run([solvane, "render", f"{folder}/in_opaque_%d.png", ref, "--frames", f"1-{FRAMES}",
               *options])
    difference = hosts.first_difference(hosts.raw_frames(out), hosts.raw_frames(ref))
    if difference:
        hosts.fail(f"{label} in melt against solvane render {' '.join(options)}: {difference}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--editor", choices=editor_projects.EDITORS, required=True)
    parser.add_argument("--plugin-dir", required=True)
    parser.add_argument("--solvane", required=True)
    args = parser.parse_args()
    for tool in ("ffmpeg", "melt"):
        if not shutil.which(tool):
            hosts.fail(f"{tool} not found (scripts/install-deps installs it)")

    folder = tempfile.mkdtemp(prefix=f"solvane-{args.editor}-project-")
    try:
        hosts.make_clips(folder, WIDTH, HEIGHT, FRAMES)
        write, settings, extension = editor_projects.EDITORS[args.editor]
        project = f"{folder}/project{extension}"
        with open(project, "w", encoding="utf-8") as file:
            file.write(write(f"{folder}/in_opaque.mkv", WIDTH, HEIGHT, FRAMES, settings))
        check_render(folder, project, editor_projects.solvane_options(settings, WIDTH, HEIGHT),
                     args.plugin_dir, args.solvane, f"{args.editor} project")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
