#!/usr/bin/env python3
# Prints the X server's current cursor as "WIDTHxHEIGHT+XHOT+YHOT NAME HASH",
# read through XFixes (ctypes, no build step): the scripts tell the wait
# cursor from the arrow by it.
import ctypes, ctypes.util, hashlib, sys

class Image(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xf = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
xf.XFixesGetCursorImage.restype = ctypes.POINTER(Image)
xf.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
d = x11.XOpenDisplay(None)
if not d:
    print("no-display")
    sys.exit(1)
img = xf.XFixesGetCursorImage(d)
if not img:
    print("no-cursor")
    sys.exit(1)
c = img.contents
px = bytes(memoryview((ctypes.c_uint32 * (c.width * c.height))(*[c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height)])))
name = (c.name or b"").decode("latin-1") or "-"
print("%dx%d+%d+%d %s %s" % (c.width, c.height, c.xhot, c.yhot, name, hashlib.md5(px).hexdigest()[:8]))
