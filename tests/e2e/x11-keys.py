#!/usr/bin/env python3
"""Presses a key chord on the X display through the XTest extension, as a keyboard would:
   x11-keys.py [--at=X,Y] Control_L q
The pointer is first moved into the top-left window area, where the app's window sits on
a display without a window manager, or to X,Y, so the key goes to the window there."""
import ctypes
import sys

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
xtest = ctypes.cdll.LoadLibrary("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("x11-keys: cannot open the display")
names = sys.argv[1:]
POINTER_ROOT = 1
x, y = 700, 400
if names and names[0].startswith("--at="):
    x, y = (int(value) for value in names.pop(0)[len("--at="):].split(","))
    # A window that took the focus for itself would keep it: let the focus follow the pointer.
    x11.XSetInputFocus(display, POINTER_ROOT, POINTER_ROOT, 0)
keycodes = [x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode())) for name in names]
xtest.XTestFakeMotionEvent(display, -1, x, y, 0)
for keycode in keycodes:
    xtest.XTestFakeKeyEvent(display, keycode, 1, 0)
for keycode in reversed(keycodes):
    xtest.XTestFakeKeyEvent(display, keycode, 0, 0)
x11.XSync(display, 0)
x11.XCloseDisplay(display)
