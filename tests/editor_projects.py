"""Projects as Kdenlive 22.12 and Shotcut 22.12 save them, with the plug-in's
filter in the property names and value forms their panels write
(cli/frei0r/kdenlive/, cli/frei0r/shotcut/), and the same settings as
`solvane render` options.

A setting is the plug-in's value by parameter index: a number, a string, or
keyframes as a list of (frame, number), linear as both editors add them.
"""

import re
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import escape

FPS = 25

# A moved, keyframed Center with keyframed Intensity and Threshold, Burst and
# Composite set, the colour on: what the Kdenlive panel writes. Kdenlive
# keyframes every animated parameter at the same times. The values are
# binary fractions, so that MLT's interpolation and the command's agree to
# the last bit.
KDENLIVE_SETTINGS = {
    "0": [(0, 0.25), (4, 0.75)],
    "1": [(0, 0.5), (4, 0.25)],
    "2": [(0, 0.125), (4, 0.375)],
    "3": [(0, 0.75), (4, 0.75)],
    "4": "center",
    "5": "0",
    "6": "1",
    "7": "0xff8000ff",
    "8": "screen",
    "9": [(0, 0.25), (4, 0.5)],
}

# What the Shotcut panel and its player handle write: the Center dragged at
# two times, Intensity keyframed, the others plain values.
SHOTCUT_SETTINGS = {
    "0": [(0, 0.5), (4, 0.125)],
    "1": [(0, 0.625), (4, 0.375)],
    "2": [(0, 0.25), (4, 0.0625)],
    "3": 0.625,
    "4": "straight",
    "5": "1",
    "6": "0",
    "7": "#ffe640",
    "8": "add",
    "9": 0.5,
}


def clock(frame):
    """A frame as the editors write times: HH:MM:SS.mmm."""
    milliseconds = frame * 1000 // FPS
    seconds, milliseconds = divmod(milliseconds, 1000)
    minutes, seconds = divmod(seconds, 60)
    hours, minutes = divmod(minutes, 60)
    return f"{hours:02d}:{minutes:02d}:{seconds:02d}.{milliseconds:03d}"


def property_text(value):
    if isinstance(value, list):
        return ";".join(f"{clock(frame)}={number!r}" for frame, number in value)
    return repr(value) if isinstance(value, float) else value


def properties(settings, indent):
    return "\n".join(f'{indent}<property name="{name}">{escape(property_text(value))}</property>'
                     for name, value in settings.items())


def saved_settings(path):
    """The plug-in's settings in a project an editor saved: the filter's
    properties named by parameter index, keyframes as (frame, number)."""
    for element in ElementTree.parse(path).iter("filter"):
        values = {item.get("name"): item.text or "" for item in element.iter("property")}
        if values.get("mlt_service") != "frei0r.solvane":
            continue
        settings = {}
        for name, text in values.items():
            times = re.findall(r"(\d+):(\d+):(\d+\.\d+)=([^;]+)", text)
            if times:
                settings[name] = [(round((3600 * int(h) + 60 * int(m) + float(sec)) * FPS),
                                   float(v)) for h, m, sec, v in times]
            else:
                settings[name] = text
        return settings
    raise ValueError(f"{path} has no frei0r.solvane filter")


def every_frame(settings, frames):
    """Keyframed settings as MLT interpolates them linearly, as a keyframe
    at every frame, so that the command is handed each frame's own value."""
    expanded = dict(settings)
    for name, value in settings.items():
        if not isinstance(value, list):
            continue
        points = []
        for frame in range(frames):
            before = [point for point in value if point[0] <= frame] or value[:1]
            after = [point for point in value if point[0] > frame]
            (f1, v1), (f2, v2) = before[-1], (after[0] if after else before[-1])
            t = (frame - f1) / (f2 - f1) if f2 != f1 else 0.0
            points.append((frame, v1 + (v2 - v1) * t))
        expanded[name] = points
    return expanded


def keyframes(value):
    """(frame, number) pairs; a constant as one pair without a frame."""
    return value if isinstance(value, list) else [(None, float(value))]


def option_values(value, convert):
    return [f"{convert(number)!r}" + ("" if frame is None else f"@{frame + 1}")
            for frame, number in keyframes(value)]


def channels(color):
    """'0xRRGGBBAA' (Kdenlive) or '#RRGGBB' (Shotcut) as the command's R,G,B."""
    digits = color[2:8] if color.startswith("0x") else color[1:7]
    return ",".join(str(int(digits[i:i + 2], 16)) for i in (0, 2, 4))


# The plug-in's doubles as the command's numbers (README's parameter table).
SCALED = {
    "2": ("--intensity", lambda v: 1000 * v),
    "3": ("--ray-length", lambda v: -100 + 200 * v),
    "9": ("--threshold", lambda v: v),
}


def solvane_options(settings, width, height):
    """The same settings as `solvane render` options over frames numbered
    from 1, where MLT numbers them from 0."""
    options = []
    xs, ys = keyframes(settings["0"]), keyframes(settings["1"])
    if [frame for frame, _ in xs] != [frame for frame, _ in ys]:
        raise ValueError("Center X and Center Y must be keyframed at the same frames")
    for (frame, x), (_, y) in zip(xs, ys):
        options += ["--center", f"{x * width!r},{y * height!r}"
                    + ("" if frame is None else f"@{frame + 1}")]
    for name, (option, convert) in SCALED.items():
        for value in option_values(settings[name], convert):
            options += [option, value]
    options += ["--burst", settings["4"], "--composite", settings["8"]]
    if settings["5"] == "1":
        options.append("--halo-alpha")
    if settings["6"] == "1":
        options.append("--set-color")
    return options + ["--color", channels(settings["7"])]


def clip_properties(clip, frames, indent):
    """The clip's producer as both editors write it: FFmpeg's, video only."""
    return properties({"length": str(frames), "eof": "pause", "resource": clip,
                       "mlt_service": "avformat-novalidate", "seekable": "1",
                       "audio_index": "-1", "video_index": "0"}, indent)


def profile(width, height):
    return (f'<profile description="{width}x{height} {FPS} fps" width="{width}" height="{height}"'
            ' progressive="1" sample_aspect_num="1" sample_aspect_den="1"'
            f' display_aspect_num="{width}" display_aspect_den="{height}"'
            f' frame_rate_num="{FPS}" frame_rate_den="1" colorspace="709"/>')


def kdenlive_project(clip, width, height, frames, settings):
    """A Kdenlive 22.12 document: the clip in the bin and on the first video
    track, with the effect, over the black track through the track's
    compositing."""
    out = clock(frames - 1)
    return f"""<?xml version='1.0' encoding='utf-8'?>
<mlt LC_NUMERIC="C" producer="main_bin" version="7.12.0">
 {profile(width, height)}
 <chain id="chain1" out="{out}">
{clip_properties(clip, frames, "  ")}
  <property name="kdenlive:id">2</property>
  <property name="kdenlive:clip_type">2</property>
  <property name="kdenlive:folderid">-1</property>
 </chain>
 <playlist id="main_bin">
  <property name="kdenlive:docproperties.version">1.04</property>
  <property name="kdenlive:docproperties.kdenliveversion">22.12.3</property>
  <property name="kdenlive:docproperties.activeTrack">0</property>
  <property name="xml_retain">1</property>
  <entry producer="chain1" in="00:00:00.000" out="{out}"/>
 </playlist>
 <producer id="producer0" in="00:00:00.000" out="{out}">
  <property name="length">2147483647</property>
  <property name="eof">continue</property>
  <property name="resource">black</property>
  <property name="aspect_ratio">1</property>
  <property name="mlt_service">color</property>
  <property name="kdenlive:playlistid">black_track</property>
  <property name="mlt_image_format">rgba</property>
  <property name="set.test_audio">0</property>
 </producer>
 <chain id="chain0" out="{out}">
{clip_properties(clip, frames, "  ")}
  <property name="kdenlive:id">2</property>
  <property name="kdenlive:clip_type">2</property>
 </chain>
 <playlist id="playlist0">
  <property name="kdenlive:audio_track">0</property>
  <entry producer="chain0" in="00:00:00.000" out="{out}">
   <property name="kdenlive:id">2</property>
   <filter id="filter0">
    <property name="mlt_service">frei0r.solvane</property>
    <property name="kdenlive_id">frei0r.solvane</property>
{properties(settings, "    ")}
    <property name="kdenlive:collapsed">0</property>
   </filter>
  </entry>
 </playlist>
 <playlist id="playlist1"/>
 <tractor id="tractor0" in="00:00:00.000" out="{out}">
  <property name="kdenlive:trackheight">67</property>
  <property name="kdenlive:timeline_active">1</property>
  <property name="kdenlive:collapsed">0</property>
  <track hide="audio" producer="playlist0"/>
  <track hide="audio" producer="playlist1"/>
 </tractor>
 <tractor id="tractor1" global_feed="1" in="00:00:00.000" out="{out}">
  <track producer="producer0"/>
  <track producer="tractor0"/>
  <transition id="transition0">
   <property name="a_track">0</property>
   <property name="b_track">1</property>
   <property name="compositing">0</property>
   <property name="distort">0</property>
   <property name="rotate_center">0</property>
   <property name="mlt_service">qtblend</property>
   <property name="kdenlive_id">qtblend</property>
   <property name="internal_added">237</property>
   <property name="always_active">1</property>
  </transition>
 </tractor>
</mlt>
"""


def shotcut_project(clip, width, height, frames, settings):
    """A Shotcut 22.12 project (Debian's 22.12.21 calls itself 22.12.22): the
    clip with the filter on track V1 over the black background track."""
    out = clock(frames - 1)
    return f"""<?xml version="1.0" standalone="no"?>
<mlt LC_NUMERIC="C" version="7.12.0" title="Shotcut version 22.12.22" producer="main_bin">
  {profile(width, height)}
  <playlist id="main_bin">
    <property name="xml_retain">1</property>
  </playlist>
  <producer id="black" in="00:00:00.000" out="{out}">
    <property name="length">{frames}</property>
    <property name="eof">pause</property>
    <property name="resource">0</property>
    <property name="aspect_ratio">1</property>
    <property name="mlt_service">color</property>
    <property name="mlt_image_format">rgba</property>
    <property name="set.test_audio">0</property>
  </producer>
  <playlist id="background">
    <entry producer="black" in="00:00:00.000" out="{out}"/>
  </playlist>
  <chain id="chain0" out="{out}">
{clip_properties(clip, frames, "    ")}
    <property name="shotcut:caption">clip</property>
    <filter id="filter0" out="{out}">
      <property name="mlt_service">frei0r.solvane</property>
      <property name="shotcut:filter">solvane</property>
{properties(settings, "      ")}
    </filter>
  </chain>
  <playlist id="playlist0">
    <property name="shotcut:video">1</property>
    <property name="shotcut:name">V1</property>
    <entry producer="chain0" in="00:00:00.000" out="{out}"/>
  </playlist>
  <tractor id="tractor0" title="Shotcut version 22.12.22" in="00:00:00.000" out="{out}">
    <property name="shotcut">1</property>
    <track producer="background"/>
    <track producer="playlist0"/>
    <transition id="transition0">
      <property name="a_track">0</property>
      <property name="b_track">1</property>
      <property name="mlt_service">frei0r.cairoblend</property>
      <property name="threads">0</property>
      <property name="disable">1</property>
    </transition>
  </tractor>
</mlt>
"""


EDITORS = {
    "kdenlive": (kdenlive_project, KDENLIVE_SETTINGS, ".kdenlive"),
    "shotcut": (shotcut_project, SHOTCUT_SETTINGS, ".mlt"),
}
