#!/usr/bin/env python3
"""Keeps the heroine afloat in the game's full-screen window for a while.

   hover.py SECONDS [LINE]

Reads her column of the X screen about thirty times a second, finds the top
of her yellow balloon and holds Z (through the XTEST extension) while she is
below LINE (in the game's 640 x 480 coordinates; 150 when left out) or
sinking towards it, so she floats about there. A shot of the screen with
ImageMagick takes most of a second on a busy machine, far too slow to steer
her; this reads the few pixels it needs straight from the X server. Z is let
go at the end.
"""
import collections
import ctypes
import ctypes.util
import re
import signal
import sys
import time

# Her balloon's yellow (#FFD23F) as a 32-bit little-endian pixel (blue,
# green, red, unused), with room for the light effects drawn over it.
BALLOON = re.compile(rb"[\x00-\x90][\xb8-\xec][\xe8-\xff].", re.DOTALL)
# Game x and y range searched for it: her column (short of the stage
# caption's gold frame), below the score board's gold rim and above the
# lower frame.
COLUMN = (50, 110)
ROWS = (40, 460)
LEAD = 0.5  # seconds of her current speed added to where she is
SPAN = 0.15  # seconds over which her speed is measured


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
        ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
        ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)),
    ]


def load(name):
    path = ctypes.util.find_library(name)
    if not path:
        sys.exit(f"hover.py: lib{name} missing")
    return ctypes.CDLL(path)


x11 = load("X11")
xtst = load("Xtst")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

ALL_PLANES = ~0 & 0xFFFFFFFFFFFFFFFF
Z_PIXMAP = 2


class Screen:
    def __init__(self):
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("hover.py: cannot open the display")
        self.root = x11.XDefaultRootWindow(self.display)
        width = x11.XDisplayWidth(self.display, 0)
        height = x11.XDisplayHeight(self.display, 0)
        # Full screen shows the game centred at the largest whole scale.
        self.scale = max(1, min(width // 640, height // 480))
        self.left = (width - 640 * self.scale) // 2
        self.top = (height - 480 * self.scale) // 2
        self.z = x11.XKeysymToKeycode(self.display, x11.XStringToKeysym(b"z"))

    def balloon_top(self):
        """Game y of the balloon's top row, or None when it does not show."""
        s = self.scale
        x0 = self.left + COLUMN[0] * s
        width = (COLUMN[1] - COLUMN[0]) * s
        image = x11.XGetImage(self.display, self.root, x0, self.top + ROWS[0] * s, width,
                              (ROWS[1] - ROWS[0]) * s, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        img = image.contents
        try:
            if img.bits_per_pixel != 32:
                sys.exit("hover.py: needs a 24 or 32 bit screen")
            raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        finally:
            img.destroy_image(image)
        for match in BALLOON.finditer(raw):
            at = match.start()
            if at % 4 == 0 and at % img.bytes_per_line < width * 4:
                return ROWS[0] + at // img.bytes_per_line // s
        return None

    def hold_z(self, down):
        xtst.XTestFakeKeyEvent(self.display, self.z, 1 if down else 0, 0)
        x11.XFlush(self.display)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    seconds = float(sys.argv[1])
    line = float(sys.argv[2]) if len(sys.argv) == 3 else 150.0
    # Ended early with SIGTERM, it still lets Z go.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    screen = Screen()
    held = False
    seen = collections.deque()  # (time, y) of the last SPAN seconds
    end = time.monotonic() + seconds
    try:
        while time.monotonic() < end:
            now = time.monotonic()
            y = screen.balloon_top()
            want = False
            if y is None:
                seen.clear()  # above the screen, or the balloon is gone
            else:
                seen.append((now, y))
                while now - seen[0][0] > SPAN:
                    seen.popleft()
                t0, y0 = seen[0]
                speed = (y - y0) / (now - t0) if now > t0 else 0.0
                want = y + speed * LEAD > line
            if want != held:
                screen.hold_z(want)
                held = want
            time.sleep(0.03)
    finally:
        if held:
            screen.hold_z(False)


if __name__ == "__main__":
    main()
