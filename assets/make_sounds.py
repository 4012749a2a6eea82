#!/usr/bin/env python3
"""Synthesises the game's sound effects and its two tunes.

Usage: make_sounds.py OUT_DIR   (writes OUT_DIR/se/*.wav, OUT_DIR/music/title.wav
                                 and OUT_DIR/music/bgm.wav; the build turns the
                                 last into bgm.mp3)

Everything is computed from the small scores below with a few oscillators,
envelopes and a noise source; the output is the same on every run.
"""
import array
import math
import os
import random
import sys
import wave

RATE = 44100
OUT = sys.argv[1] if len(sys.argv) > 1 else "dat"


def write_wav(path, left, right=None, rate=RATE):
    full = os.path.join(OUT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    if right is None:
        right = left
    frames = array.array("h")
    for l, r in zip(left, right):
        frames.append(max(-32767, min(32767, int(l * 32767))))
        frames.append(max(-32767, min(32767, int(r * 32767))))
    with wave.open(full, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames.tobytes())


def midi_hz(note):
    return 440.0 * 2 ** ((note - 69) / 12)


# --- Oscillators ---------------------------------------------------------------

TABLE = 2048
SINE = [math.sin(2 * math.pi * i / TABLE) for i in range(TABLE)]
TRI = [1 - 4 * abs(i / TABLE - 0.5) for i in range(TABLE)]
SQUARE = [0.6 if i < TABLE // 2 else -0.6 for i in range(TABLE)]
PULSE = [0.6 if i < TABLE // 4 else -0.6 for i in range(TABLE)]
# A soft organ: a few sine partials.
ORGAN = [0.6 * SINE[i] + 0.25 * SINE[(2 * i) % TABLE] + 0.12 * SINE[(3 * i) % TABLE] for i in range(TABLE)]


def tone(buf, start, length, hz, table, volume, attack=0.005, release=0.08, vibrato=0.0, glide_to=None):
    """Adds a note to buf (a list of floats) from sample `start`, `length` samples long."""
    phase = 0.0
    a = max(1, int(attack * RATE))
    r = max(1, int(release * RATE))
    end = min(len(buf), start + length + r)
    for i in range(start, end):
        k = i - start
        env = min(1.0, k / a)
        if k > length:
            env *= max(0.0, 1 - (k - length) / r)
        f = hz
        if glide_to is not None:
            f = hz + (glide_to - hz) * min(1.0, k / max(1, length))
        if vibrato:
            f *= 1 + vibrato * math.sin(2 * math.pi * 5.5 * k / RATE) * min(1.0, k / (0.2 * RATE))
        phase += f * TABLE / RATE
        buf[i] += table[int(phase) % TABLE] * volume * env


def noise(buf, start, length, volume, decay, seed, colour=0.0):
    rnd = random.Random(seed)
    last = 0.0
    for k in range(min(length, len(buf) - start)):
        v = rnd.uniform(-1, 1)
        last = last * colour + v * (1 - colour)
        buf[start + k] += last * volume * math.exp(-k / (decay * RATE))


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def normalise(buf, peak=0.85):
    m = max(1e-9, max(abs(x) for x in buf))
    return [x * peak / m for x in buf]


# --- Effects ---------------------------------------------------------------------

def effects():
    b = silence(0.7)  # the heroine is hit: a pop and a falling whistle
    noise(b, 0, int(0.12 * RATE), 0.9, 0.04, 1)
    tone(b, int(0.03 * RATE), int(0.55 * RATE), midi_hz(84), TRI, 0.5, glide_to=midi_hz(55), release=0.1)
    write_wav("se/char_death.wav", normalise(b))

    b = silence(0.07)  # graze: a short bright tick
    tone(b, 0, int(0.02 * RATE), midi_hz(100), SQUARE, 0.4, release=0.03)
    noise(b, 0, int(0.05 * RATE), 0.3, 0.01, 2)
    write_wav("se/graze.wav", normalise(b, 0.7))

    b = silence(0.35)  # decide: two notes up
    tone(b, 0, int(0.07 * RATE), midi_hz(79), PULSE, 0.4, release=0.05)
    tone(b, int(0.08 * RATE), int(0.12 * RATE), midi_hz(86), PULSE, 0.4, release=0.12)
    write_wav("se/kettei.wav", normalise(b))

    b = silence(0.08)  # cursor: a blip
    tone(b, 0, int(0.03 * RATE), midi_hz(88), SQUARE, 0.4, release=0.03)
    write_wav("se/arrow00.wav", normalise(b, 0.7))

    b = silence(0.3)  # cancel: two notes down
    tone(b, 0, int(0.06 * RATE), midi_hz(81), TRI, 0.5, release=0.04)
    tone(b, int(0.07 * RATE), int(0.1 * RATE), midi_hz(74), TRI, 0.5, release=0.1)
    write_wav("se/cansel.wav", normalise(b))

    b = silence(0.5)  # pause: a soft bell
    tone(b, 0, int(0.05 * RATE), midi_hz(91), SINE, 0.5, release=0.4)
    tone(b, 0, int(0.05 * RATE), midi_hz(103), SINE, 0.2, release=0.3)
    write_wav("se/pause.wav", normalise(b, 0.75))

    b = silence(0.7)  # title start: a bright arpeggio
    for i, n in enumerate([72, 76, 79, 84, 88]):
        tone(b, int(i * 0.06 * RATE), int(0.1 * RATE), midi_hz(n), PULSE, 0.35, release=0.2)
    write_wav("se/t_kettei.wav", normalise(b))


# --- Music -------------------------------------------------------------------------

def chord_tones(root):
    return [root, root + 4, root + 7] if root % 12 in (0, 5, 7) else [root, root + 3, root + 7]


def render_song(bars, tempo, melody_table, melody_volume, pad_table, bass_table, drums, seed):
    """bars: list of (chord root midi note, melody as a list of (beat offset, midi note or None, beats))."""
    beat = 60.0 / tempo
    bar_len = 4 * beat
    total = len(bars) * bar_len
    left = silence(total + 0.01)
    right = silence(total + 0.01)
    for b, (root, melody) in enumerate(bars):
        t0 = b * bar_len
        # Pad: the chord, held for the bar, a little wider in the right channel.
        for j, n in enumerate(chord_tones(root + 12)):
            target = right if j % 2 else left
            tone(target, int(t0 * RATE), int(bar_len * RATE * 0.95), midi_hz(n), pad_table, 0.06, attack=0.08, release=0.05)
        # Bass: root on beats 1 and 3, fifth on 2 and 4.
        for k in range(4):
            n = root - 12 + (7 if k % 2 else 0)
            s = int((t0 + k * beat) * RATE)
            tone(left, s, int(beat * 0.7 * RATE), midi_hz(n), bass_table, 0.16, release=0.04)
            tone(right, s, int(beat * 0.7 * RATE), midi_hz(n), bass_table, 0.16, release=0.04)
        # Melody.
        for offset, note, beats in melody:
            if note is None:
                continue
            s = int((t0 + offset * beat) * RATE)
            length = int(beats * beat * 0.9 * RATE)
            tone(left, s, length, midi_hz(note), melody_table, melody_volume, vibrato=0.004, release=0.06)
            tone(right, s, length, midi_hz(note), melody_table, melody_volume * 0.8, vibrato=0.004, release=0.06)
        # Drums: a kick on 1 and 3, a hat on every half beat, a snare on 2 and 4.
        if drums:
            for k in range(8):
                s = int((t0 + k * beat / 2) * RATE)
                noise(left, s, int(0.04 * RATE), 0.05, 0.01, seed + b * 8 + k)
                noise(right, s, int(0.04 * RATE), 0.05, 0.01, seed + 1000 + b * 8 + k)
            for k in (0, 2):
                s = int((t0 + k * beat) * RATE)
                tone(left, s, int(0.08 * RATE), 110, SINE, 0.35, glide_to=45, release=0.03)
                tone(right, s, int(0.08 * RATE), 110, SINE, 0.35, glide_to=45, release=0.03)
            for k in (1, 3):
                s = int((t0 + k * beat) * RATE)
                noise(left, s, int(0.15 * RATE), 0.18, 0.05, seed + 5000 + b * 4 + k, colour=0.3)
                noise(right, s, int(0.15 * RATE), 0.18, 0.05, seed + 6000 + b * 4 + k, colour=0.3)
    peak = max(1e-9, max(max(abs(x) for x in left), max(abs(x) for x in right)))
    g = 0.8 / peak
    return [x * g for x in left], [x * g for x in right]


def phrase(notes):
    """'E5:1 G5:0.5 -:0.5 ...' -> [(beat, midi, beats)]"""
    names = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
    out, beat = [], 0.0
    for word in notes.split():
        name, length = word.split(":")
        length = float(length)
        if name == "-":
            out.append((beat, None, length))
        else:
            pitch = names[name[0]]
            rest = name[1:]
            if rest.startswith("#"):
                pitch += 1
                rest = rest[1:]
            out.append((beat, 12 * (int(rest) + 1) + pitch, length))
        beat += length
    return out


# Title: 32 bars at 120 bpm = 64 s; the tune loops back to 16 s (bar 8).
TITLE_A = [
    (60, "E5:1 G5:1 C6:1.5 B5:0.5"), (57, "A5:2 E5:2"), (65, "F5:1 A5:1 C6:1 D6:1"), (67, "B5:3 -:1"),
    (60, "E5:1 G5:1 C6:1.5 D6:0.5"), (57, "E6:2 C6:2"), (65, "A5:1 C6:1 B5:1 A5:1"), (67, "G5:3 -:1"),
]
TITLE_B = [
    (65, "A5:1.5 C6:0.5 F6:2"), (64, "E6:1 D6:1 C6:2"), (62, "D6:1.5 C6:0.5 A5:2"), (67, "B5:1 D6:1 G6:2"),
    (65, "A5:1.5 C6:0.5 F6:2"), (64, "G6:1 E6:1 C6:2"), (62, "F6:1 E6:1 D6:1 B5:1"), (60, "C6:3 -:1"),
    (57, "C6:1 E6:1 A6:2"), (53, "A6:1 G6:1 F6:2"), (55, "D6:1 G6:1 B6:2"), (60, "C7:2 G6:2"),
    (57, "E6:1 C6:1 A5:2"), (62, "F6:1 D6:1 A5:2"), (67, "G5:1 B5:1 D6:1 F6:1"), (60, "E6:3 -:1"),
    (65, "A5:1.5 C6:0.5 F6:2"), (64, "E6:1 D6:1 C6:2"), (62, "D6:1.5 C6:0.5 A5:2"), (67, "B5:1 D6:1 G6:2"),
    (65, "A5:1.5 C6:0.5 F6:2"), (64, "G6:1 E6:1 C6:2"), (62, "F6:1 E6:1 D6:1 B5:1"), (67, "D6:2 B5:2"),
]

# Play: 24 bars at 150 bpm = 38.4 s, looping from the start.
BGM = [
    (57, "A5:0.5 C6:0.5 E6:1 D6:0.5 C6:0.5 A5:1"), (53, "F5:0.5 A5:0.5 C6:1 A5:1 F5:1"),
    (60, "G5:0.5 C6:0.5 E6:1 G6:1 E6:1"), (55, "D6:1 B5:1 G5:1 B5:1"),
    (57, "A5:0.5 C6:0.5 E6:1 D6:0.5 C6:0.5 A5:1"), (53, "F5:0.5 A5:0.5 C6:1 F6:1 E6:1"),
    (52, "E6:1 D6:0.5 C6:0.5 B5:1 G#5:1"), (57, "A5:3 -:1"),
    (53, "C6:0.5 D6:0.5 F6:1 F6:0.5 E6:0.5 D6:1"), (55, "D6:0.5 E6:0.5 G6:1 G6:0.5 F6:0.5 E6:1"),
    (60, "E6:0.5 F6:0.5 G6:1 C7:1 G6:1"), (57, "A6:1 G6:0.5 E6:0.5 C6:2"),
    (53, "C6:0.5 D6:0.5 F6:1 A6:1 F6:1"), (55, "G6:1 F6:0.5 D6:0.5 B5:2"),
    (52, "G#5:1 B5:1 E6:1 D6:1"), (57, "C6:2 A5:2"),
    (57, "E6:0.5 E6:0.5 A6:1 E6:0.5 E6:0.5 C6:1"), (53, "F6:0.5 F6:0.5 A6:1 F6:1 C6:1"),
    (60, "G6:0.5 E6:0.5 C6:1 G6:0.5 E6:0.5 C6:1"), (55, "D6:1 G6:1 B6:1 G6:1"),
    (57, "A6:0.5 G6:0.5 E6:1 C6:1 E6:1"), (53, "F6:0.5 E6:0.5 C6:1 A5:1 C6:1"),
    (52, "B5:1 E6:1 G#6:1 B6:1"), (57, "A6:3 -:1"),
]


def music():
    bars = [(root, phrase(m)) for root, m in TITLE_A + TITLE_B]
    l, r = render_song(bars, 120, ORGAN, 0.22, SINE, TRI, drums=False, seed=10)
    write_wav("music/title.wav", l, r)
    bars = [(root, phrase(m)) for root, m in BGM]
    l, r = render_song(bars, 150, PULSE, 0.12, TRI, SQUARE, drums=True, seed=20)
    write_wav("music/bgm.wav", l, r)


if __name__ == "__main__":
    which = sys.argv[2] if len(sys.argv) > 2 else "all"
    if which in ("all", "se"):
        effects()
    if which in ("all", "music"):
        music()
