#!/usr/bin/env python3
"""Renders the sample scenario videos and thumbnails from the catalog data.

Each scenario becomes a title card (colour by setting, "Video N", title,
prompt, speaker type) with the prompt spoken by espeak-ng, followed by a short
silence, as levelN.mp4, and the same card as the still levelN.png.

The output folders are kept consistent across runs: a stamp holds a hash of
the catalog and of this file, so unchanged inputs only fill in missing files,
while changed inputs re-render everything. Files are written under hidden
temporary names and renamed into place, so an interrupted run never leaves a
truncated file under a final name.
"""

from __future__ import annotations

import argparse
import colorsys
import fcntl
import hashlib
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import textwrap
import time
import wave
from concurrent.futures import FIRST_EXCEPTION, ThreadPoolExecutor, wait
from dataclasses import dataclass
from pathlib import Path

FONT_DIR = Path("/usr/share/fonts/truetype/dejavu")
FONT_REGULAR = FONT_DIR / "DejaVuSans.ttf"
FONT_BOLD = FONT_DIR / "DejaVuSans-Bold.ttf"

FPS = 30
VIDEO_SIZE = (1280, 720)
THUMB_SIZE = (640, 400)
# The card is laid out on a 1280-wide canvas; the thumbnail is drawn at twice
# its size and scaled down, which keeps its text smooth.
THUMB_CANVAS = (1280, 800)

LEAD_IN_S = 0.3
TAIL_SILENCE_S = 0.5
MIN_DURATION_S = 3.0
MAX_DURATION_S = 6.0
# A long prompt is spoken faster to fit, but never faster than this.
MAX_WORDS_PER_MINUTE = 260
# Half a second between key frames keeps seeking snappy in the web view.
KEYFRAME_INTERVAL = FPS // 2

SETTING_COLOURS = {
    "Restaurant": "0xb04e38",
    "Community Events": "0x7a4d9e",
    "Classroom": "0x2e6b9a",
    "Playground": "0x3a8048",
    "Community - Library": "0x86582c",
    "Medical": "0x23807f",
    "Community - General": "0x485789",
    "Sports & Activities": "0xa9601f",
    "Community - Transit": "0x56606b",
    "Store & Errands": "0x9c3c67",
}


@dataclass(frozen=True)
class Voice:
    name: str
    pitch: int
    words_per_minute: int


# A slightly different voice per speaker type; within a type, scenarios
# alternate between two voices so that neighbours do not all sound alike.
SPEAKER_VOICES = {
    "Adult": (Voice("en-us+m3", 45, 160), Voice("en-us+f3", 50, 160)),
    "Child Peer": (Voice("en-us+f4", 85, 170), Voice("en-us+m4", 80, 170)),
    "Teen Peer": (Voice("en-us+m2", 60, 175), Voice("en-us+f2", 65, 175)),
}

LEVEL_FILE = re.compile(r"^level(\d+)\.(mp4|png)$")
PARTIAL_FILE = re.compile(r"^\.level\d+\.partial\.(mp4|png)$")


@dataclass(frozen=True)
class Scenario:
    id: int
    title: str
    prompt: str
    speaker_type: str
    setting: str


@dataclass(frozen=True)
class Outputs:
    videos: Path
    thumbnails: Path

    def video(self, scenario_id: int) -> Path:
        return self.videos / f"level{scenario_id}.mp4"

    def thumbnail(self, scenario_id: int) -> Path:
        return self.thumbnails / f"level{scenario_id}.png"


class RenderError(Exception):
    pass


def load_catalog(path: Path) -> list[Scenario]:
    try:
        rows = json.loads(path.read_text(encoding="utf-8"))
        scenarios = [
            Scenario(int(row["id"]), row["title"], row["prompt"], row["speakerType"], row["setting"])
            for row in rows
        ]
    except (OSError, ValueError, TypeError, KeyError) as error:
        raise RenderError(f"could not read the catalog {path}: {error!r}") from error
    ids = [scenario.id for scenario in scenarios]
    if len(set(ids)) != len(ids) or any(i < 1 for i in ids):
        raise RenderError(f"the catalog {path} has duplicate or non-positive ids")
    return scenarios


def setting_colour(setting: str) -> str:
    if setting in SETTING_COLOURS:
        return SETTING_COLOURS[setting]
    # A setting added to the catalog later still gets a stable, readable colour.
    hue = int(hashlib.sha256(setting.encode()).hexdigest()[:4], 16) / 0xFFFF
    red, green, blue = colorsys.hls_to_rgb(hue, 0.36, 0.45)
    return "0x%02x%02x%02x" % (round(red * 255), round(green * 255), round(blue * 255))


def voice_for(scenario: Scenario) -> Voice:
    voices = SPEAKER_VOICES.get(scenario.speaker_type, SPEAKER_VOICES["Adult"])
    return voices[scenario.id % len(voices)]


def card_filters(scenario: Scenario, texts: Path, height: int) -> str:
    """The drawtext chain of one title card on a 1280-wide canvas of the given height."""

    def y(at_720: float) -> str:
        return str(round(at_720 * height / 720))

    def text(name: str, content: str, font: Path, size: int, x: str, y_pos: str, extra: str = "") -> str:
        # Texts travel through files, so no catalog text is ever parsed as filter syntax.
        file = texts / f"{name}.txt"
        file.write_text(content, encoding="utf-8")
        return (
            f"drawtext=fontfile={font}:textfile={file}:expansion=none:fontsize={size}"
            f":fontcolor=white:x={x}:y={y_pos}{extra}"
        )

    centred = "(w-text_w)/2"
    band = round(96 * height / 720)
    # Both texts of the top band sit on one baseline, whatever their letters.
    baseline = f"{band // 2 + 15}-ascent"
    filters = [
        f"drawbox=x=0:y=0:w=iw:h={band}:color=black@0.28:t=fill",
        text("number", f"Video {scenario.id}", FONT_BOLD, 40, "56", baseline),
        text("setting", scenario.setting, FONT_REGULAR, 32, "w-text_w-56", baseline),
    ]
    title_lines = textwrap.wrap(scenario.title, 26) or [""]
    prompt_lines = textwrap.wrap(f"\u201c{scenario.prompt}\u201d", 36) or [""]
    top = 168 if len(title_lines) == 1 else 130
    for index, line in enumerate(title_lines):
        filters.append(text(f"title{index}", line, FONT_BOLD, 68, centred, y(top + index * 84)))
    prompt_top = top + len(title_lines) * 84 + 72
    for index, line in enumerate(prompt_lines):
        filters.append(text(f"prompt{index}", line, FONT_REGULAR, 48, centred, y(prompt_top + index * 66)))
    filters.append(
        text(
            "speaker",
            f"Speaker: {scenario.speaker_type}",
            FONT_REGULAR,
            34,
            centred,
            f"h-{y(150)}",
            ":box=1:boxcolor=black@0.28:boxborderw=18",
        )
    )
    return ",".join(filters)


def progress_bar(duration: float) -> str:
    """Overlays on [card] a bar that fills as the clip plays, giving [video].

    It makes every frame distinct, so a seek or a stalled player shows on
    screen. (drawbox evaluates its size once, so the bar slides in as an overlay.)
    """
    width, height = VIDEO_SIZE
    return (
        f"color=c=0xf2f2f2:s={width}x10:r={FPS}:d={duration:.3f}[bar];"
        f"[card][bar]overlay=x=-w+W*t/{duration:.3f}:y=H-h:eval=frame:shortest=1,format=yuv420p[video]"
    )


def speech_duration(wav: Path) -> float:
    with wave.open(str(wav)) as audio:
        return audio.getnframes() / audio.getframerate()


def run(command: list[str], what: str, stdin: str | None = None) -> None:
    result = subprocess.run(command, input=stdin, capture_output=True, text=True)
    if result.returncode != 0:
        detail = result.stderr.strip().splitlines()[-3:]
        raise RenderError(f"{what} failed (status {result.returncode}): {' / '.join(detail)}")


def speak(scenario: Scenario, voice: Voice, words_per_minute: int, wav: Path) -> None:
    # The prompt goes in on standard input so no text can pose as an option.
    run(
        ["espeak-ng", "-v", voice.name, "-p", str(voice.pitch), "-s", str(words_per_minute), "-w", str(wav)],
        f"espeak-ng for level {scenario.id}",
        stdin=scenario.prompt,
    )


def render(scenario: Scenario, outputs: Outputs) -> None:
    video = outputs.video(scenario.id)
    thumbnail = outputs.thumbnail(scenario.id)
    partial_video = video.with_name(f".level{scenario.id}.partial.mp4")
    partial_thumbnail = thumbnail.with_name(f".level{scenario.id}.partial.png")
    try:
        with tempfile.TemporaryDirectory(prefix=f"parlivo-level{scenario.id}-") as work:
            work_dir = Path(work)
            speech = work_dir / "speech.wav"
            voice = voice_for(scenario)
            speak(scenario, voice, voice.words_per_minute, speech)
            room = MAX_DURATION_S - LEAD_IN_S - TAIL_SILENCE_S
            if speech_duration(speech) > room:
                faster = math.ceil(voice.words_per_minute * speech_duration(speech) / room)
                speak(scenario, voice, min(faster, MAX_WORDS_PER_MINUTE), speech)
            spoken = LEAD_IN_S + speech_duration(speech) + TAIL_SILENCE_S
            duration = math.ceil(max(MIN_DURATION_S, spoken) * FPS) / FPS
            colour = setting_colour(scenario.setting)
            video_card = card_filters(scenario, work_dir, VIDEO_SIZE[1])
            thumb_card = card_filters(scenario, work_dir, THUMB_CANVAS[1])
            frames = round(duration * FPS)
            # The card is drawn once and repeated; only the progress bar changes per frame.
            graph = ";".join([
                f"[0:v]{video_card},loop=loop={frames - 1}:size=1:start=0,setpts=N/{FPS}/TB[card]",
                progress_bar(duration),
                f"[1:v]{thumb_card},scale={THUMB_SIZE[0]}:{THUMB_SIZE[1]}:flags=lanczos[thumb]",
                f"[2:a]adelay={round(LEAD_IN_S * 1000)}:all=1,aresample=48000,apad=whole_dur={duration:.3f}[audio]",
            ])
            # One encoder thread per job: the parallel jobs already fill the cores.
            # The ultrafast preset halves encoding time for files about twice as large.
            run(
                [
                    "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                    "-f", "lavfi", "-i", f"color=c={colour}:s={VIDEO_SIZE[0]}x{VIDEO_SIZE[1]}:r={FPS}:d={1 / FPS:.6f}",
                    "-f", "lavfi", "-i", f"color=c={colour}:s={THUMB_CANVAS[0]}x{THUMB_CANVAS[1]}:r=1:d=1",
                    "-i", str(speech),
                    "-filter_complex", graph,
                    "-map", "[video]", "-map", "[audio]", "-t", f"{duration:.3f}",
                    "-c:v", "libx264", "-preset", "ultrafast", "-crf", "23", "-threads", "1",
                    "-g", str(KEYFRAME_INTERVAL), "-keyint_min", str(KEYFRAME_INTERVAL), "-sc_threshold", "0",
                    "-c:a", "aac", "-aac_coder", "fast", "-b:a", "96k", "-ac", "2",
                    "-map_metadata", "-1", "-movflags", "+faststart", "-f", "mp4", str(partial_video),
                    "-map", "[thumb]", "-frames:v", "1", "-update", "1", "-c:v", "png", "-f", "image2",
                    str(partial_thumbnail),
                ],
                f"ffmpeg for level {scenario.id}",
            )
        os.replace(partial_video, video)
        os.replace(partial_thumbnail, thumbnail)
    finally:
        partial_video.unlink(missing_ok=True)
        partial_thumbnail.unlink(missing_ok=True)


def fingerprint(catalog: Path) -> str:
    digest = hashlib.sha256()
    digest.update(catalog.read_bytes())
    digest.update(Path(__file__).read_bytes())
    return digest.hexdigest()


def remove_leftovers(outputs: Outputs, ids: set[int]) -> None:
    """Drops partial files of an interrupted run and media of scenarios no longer in the catalog."""
    for folder in (outputs.videos, outputs.thumbnails):
        for entry in folder.iterdir():
            level = LEVEL_FILE.match(entry.name)
            if PARTIAL_FILE.match(entry.name) or (level and int(level.group(1)) not in ids):
                entry.unlink()


def generate(catalog: Path, outputs: Outputs, jobs: int) -> tuple[int, int]:
    """Brings the outputs up to date; returns (rendered, total)."""
    scenarios = load_catalog(catalog)
    outputs.videos.mkdir(parents=True, exist_ok=True)
    outputs.thumbnails.mkdir(parents=True, exist_ok=True)
    stamp = outputs.videos / ".sample-media-stamp"
    expected = fingerprint(catalog)
    current = stamp.read_text().strip() if stamp.exists() else None

    remove_leftovers(outputs, {scenario.id for scenario in scenarios})
    if current == expected:
        todo = [s for s in scenarios if not (outputs.video(s.id).exists() and outputs.thumbnail(s.id).exists())]
    else:
        # Without a valid stamp nothing on disk can be trusted, also after an interruption.
        stamp.unlink(missing_ok=True)
        todo = scenarios

    pool = ThreadPoolExecutor(max_workers=jobs)
    try:
        futures = [pool.submit(render, scenario, outputs) for scenario in todo]
        done, _ = wait(futures, return_when=FIRST_EXCEPTION)
        for future in done:
            future.result()
    finally:
        # On a failure or an interrupt, scenarios not yet started are dropped.
        pool.shutdown(wait=True, cancel_futures=True)

    partial_stamp = stamp.with_name(".sample-media-stamp.partial")
    partial_stamp.write_text(expected + "\n")
    os.replace(partial_stamp, stamp)
    return len(todo), len(scenarios)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--catalog", type=Path, required=True)
    parser.add_argument("--videos", type=Path, required=True)
    parser.add_argument("--thumbnails", type=Path, required=True)
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()

    started = time.monotonic()
    outputs = Outputs(args.videos, args.thumbnails)
    try:
        for font in (FONT_REGULAR, FONT_BOLD):
            if not font.is_file():
                raise RenderError(f"missing font {font} (install fonts-dejavu-core)")
        args.videos.mkdir(parents=True, exist_ok=True)
        # Runs started together (the app and the end-to-end tests) take turns.
        with open(args.videos / ".sample-media.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            rendered, total = generate(args.catalog, outputs, max(1, args.jobs))
    except RenderError as error:
        print(f"generate-sample-media: {error}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("generate-sample-media: interrupted; the next run renders again", file=sys.stderr)
        return 130
    elapsed = time.monotonic() - started
    state = f"rendered {rendered}" if rendered else "nothing to do"
    print(
        f"generate-sample-media: {total} videos and {total} thumbnails ready in {args.videos} and "
        f"{args.thumbnails} ({state}, {elapsed:.1f} s)"
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
