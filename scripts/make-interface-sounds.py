#!/usr/bin/env python3
"""Writes the interface sounds (short 16-bit mono WAV chimes) into SpecificTools' resources.

Each sound is a few sine notes with a soft attack and decay; run again after changing a melody."""
import math
import pathlib
import struct
import wave

RATE = 22050
# name: (notes as (frequency in Hz, length in seconds), loudness 0..1)
MELODIES = {
    "Tutorial": ([(523.25, 0.12), (659.25, 0.12), (783.99, 0.2)], 0.35),
    "Start": ([(440.0, 0.08), (660.0, 0.14)], 0.35),
    "ScanComplete": ([(659.25, 0.1), (783.99, 0.1), (1046.5, 0.22)], 0.35),
    "CleanComplete": ([(783.99, 0.1), (659.25, 0.1), (1046.5, 0.25)], 0.35),
    "AchievementNotification": ([(880.0, 0.08), (1174.66, 0.08), (1760.0, 0.18)], 0.3),
    "RankIncreased": ([(523.25, 0.09), (659.25, 0.09), (783.99, 0.09), (1046.5, 0.25)], 0.3),
}


def samples(notes, loudness):
    for frequency, length in notes:
        count = int(RATE * length)
        for index in range(count):
            t = index / RATE
            envelope = min(1.0, t / 0.01) * math.exp(-4.0 * t / length)
            yield int(32767 * loudness * envelope * math.sin(2 * math.pi * frequency * t))


def main():
    folder = pathlib.Path(__file__).resolve().parent.parent / "package/Sources/SpecificTools/Resources/Sounds"
    folder.mkdir(parents=True, exist_ok=True)
    for name, (notes, loudness) in MELODIES.items():
        with wave.open(str(folder / f"{name}.wav"), "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(b"".join(struct.pack("<h", s) for s in samples(notes, loudness)))


if __name__ == "__main__":
    main()
