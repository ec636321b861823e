#!/usr/bin/env python3
"""Checks the sample media renderer end to end on a two-scenario catalog.

Run: python3 scripts/render-sample-media-test.py (needs ffmpeg, ffprobe, espeak-ng).
"""

import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

RENDERER = Path(__file__).with_name("render-sample-media.py")

# Texts full of characters that mean something to ffmpeg's filter syntax, to
# the drawtext expansion and to espeak-ng's option parser.
CATALOG = [
    {"id": 3, "title": "Tricky: 'quotes' [and] ; 100% \\ %{pts}", "prompt": "-v Is 5 + 5 = 10? It's 50% right: [yes]; \\n",
     "speakerType": "Child Peer", "setting": "Playground", "difficulty": 1, "ageGroup": "Young Child", "notes": ""},
    {"id": 12, "title": "A Setting Nobody Listed", "prompt": "Hi.", "speakerType": "Robot",
     "setting": "Space Station", "difficulty": 2, "ageGroup": "All Ages", "notes": ""},
]


def probe(path: Path) -> dict:
    result = subprocess.run(
        ["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", str(path)],
        capture_output=True, text=True, check=True,
    )
    return json.loads(result.stdout)


def bottom_right_brightness(path: Path, seconds: float) -> float:
    """Mean brightness (0-255) of the bottom rows of the frame's right third, where the progress bar ends."""
    pixels = subprocess.run(
        ["ffmpeg", "-v", "error", "-ss", str(seconds), "-i", str(path), "-frames:v", "1",
         "-vf", "crop=iw/3:6:iw*2/3:ih-8,format=gray", "-f", "rawvideo", "-"],
        capture_output=True, check=True,
    ).stdout
    return sum(pixels) / len(pixels)


class RenderSampleMediaTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="sample-media-test-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.folder)])
        self.catalog = self.folder / "catalog.json"
        self.write_catalog(CATALOG)
        self.videos = self.folder / "scenarios"
        self.thumbs = self.folder / "thumbs"

    def write_catalog(self, rows):
        self.catalog.write_text(json.dumps(rows), encoding="utf-8")

    def generate(self) -> str:
        result = subprocess.run(
            [sys.executable, str(RENDERER), "--catalog", str(self.catalog), "--videos", str(self.videos),
             "--thumbnails", str(self.thumbs)],
            capture_output=True, text=True,
        )
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def mtimes(self) -> dict:
        return {p.name: p.stat().st_mtime_ns for folder in (self.videos, self.thumbs) for p in folder.iterdir()
                if not p.name.startswith(".")}

    def test_renders_playable_clips_and_thumbnails(self):
        self.assertIn("rendered 2", self.generate())
        for scenario_id in (3, 12):
            info = probe(self.videos / f"level{scenario_id}.mp4")
            video, audio = sorted(info["streams"], key=lambda s: s["codec_type"] != "video")
            self.assertEqual(
                (video["codec_name"], video["width"], video["height"], video["pix_fmt"], video["r_frame_rate"]),
                ("h264", 1280, 720, "yuv420p", "30/1"),
            )
            self.assertEqual((audio["codec_name"], audio["sample_rate"]), ("aac", "48000"))
            duration = float(info["format"]["duration"])
            self.assertTrue(3.0 <= duration <= 6.0, duration)
            self.assertAlmostEqual(float(video["duration"]), float(audio["duration"]), delta=0.05)

            thumb = probe(self.thumbs / f"level{scenario_id}.png")["streams"][0]
            self.assertEqual((thumb["codec_name"], thumb["width"], thumb["height"]), ("png", 640, 400))

        # The progress bar fills as the clip plays, so a seek shows on screen.
        clip = self.videos / "level12.mp4"
        self.assertLess(bottom_right_brightness(clip, 0.2), 160)
        self.assertGreater(bottom_right_brightness(clip, 2.95), 160)

        # Moov before mdat: the web view can start playing before the whole file arrives.
        head = (self.videos / "level3.mp4").read_bytes()[:4096]
        self.assertLess(head.find(b"moov"), head.find(b"mdat") if b"mdat" in head else len(head))

    def test_rerun_renders_only_what_is_missing_or_changed(self):
        self.generate()
        first = self.mtimes()

        self.assertIn("nothing to do", self.generate())
        self.assertEqual(self.mtimes(), first)

        # A lost thumbnail, a leftover of an interrupted run and media of a
        # scenario gone from the catalog.
        (self.thumbs / "level12.png").unlink()
        (self.videos / ".level3.partial.mp4").write_bytes(b"truncated")
        (self.videos / "level77.mp4").write_bytes(b"old")
        (self.thumbs / "level77.png").write_bytes(b"old")
        self.assertIn("rendered 1", self.generate())
        self.assertEqual(sorted(p.name for p in self.videos.iterdir() if not p.name.startswith(".")),
                         ["level12.mp4", "level3.mp4"])
        self.assertFalse((self.videos / ".level3.partial.mp4").exists())
        self.assertFalse((self.thumbs / "level77.png").exists())
        self.assertEqual(self.mtimes()["level3.mp4"], first["level3.mp4"])

        changed = [dict(CATALOG[0]), CATALOG[1]]
        changed[0]["prompt"] = "A new line."
        self.write_catalog(changed)
        self.assertIn("rendered 2", self.generate())

    def test_unreadable_catalog_fails_with_its_cause(self):
        self.catalog.write_text("[{\"id\": 1}]", encoding="utf-8")
        result = subprocess.run(
            [sys.executable, str(RENDERER), "--catalog", str(self.catalog), "--videos", str(self.videos),
             "--thumbnails", str(self.thumbs)],
            capture_output=True, text=True,
        )
        self.assertEqual(result.returncode, 1)
        self.assertIn("could not read the catalog", result.stderr)
        self.assertIn("title", result.stderr)


if __name__ == "__main__":
    unittest.main()
