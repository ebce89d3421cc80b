#!/usr/bin/python3
# demo.py BUILD OUTDIR: what Kestrix does, shown on the private desktop of scripts/test-desktop.sh (run by
# `scripts/run.sh --demo`). It starts the GTK test application with some text and Kestrix with a fresh
# home, drags over two words as a user would, waits for the bar, presses its "Copy" button and checks the
# clipboard. Screenshots of each step and Kestrix's output go into OUTDIR.
import os
import subprocess
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gdk  # noqa: E402

TEXT = "Select some of this text and Kestrix offers what to do with it."


def log(message):
    print("demo: " + message, flush=True)


def shot(outdir, name):
    root = Gdk.get_default_root_window()
    pixbuf = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
    path = os.path.join(outdir, name + ".png")
    pixbuf.savev(path, "png", [], [])
    log("screenshot " + path)


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return None


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout


def popup_frame():
    ids = xdotool("search", "--onlyvisible", "--name", "^Kestrix Popup$").split()
    if not ids:
        return None
    values = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", ids[0]).split()
                  if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def find(pid, predicate):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            try:
                if predicate(node):
                    return node
                stack.extend(node.get_child_at_index(j) for j in range(node.get_child_count()))
            except gi.repository.GLib.Error:
                continue
    return None


def centre(node):
    extents = node.get_extents(Atspi.CoordType.SCREEN)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def pointer(x, y, name="abs"):
    # Through the accessibility registry, which plays it with XTest: the raw motion events the event
    # monitor reports (a pointer warp makes none).
    Atspi.generate_mouse_event(int(x), int(y), name)


def drag(start, end):
    pointer(*start)
    time.sleep(0.15)
    pointer(*start, "b1p")
    for step in range(1, 11):
        pointer(start[0] + (end[0] - start[0]) * step / 10, start[1] + (end[1] - start[1]) * step / 10)
        time.sleep(0.03)
    time.sleep(0.1)
    pointer(*end, "b1r")


def main():
    build, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    home = os.path.join(outdir, "home")
    env = dict(os.environ, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
               XDG_CONFIG_HOME=home + "/config")

    app = subprocess.Popen([os.path.join(build, "bin", "KestrixGtkTestApp"), "--text", TEXT],
                           stdout=subprocess.PIPE, text=True)
    # It reports its text view's frame, then "ready" once its window is shown.
    for line in app.stdout:
        if line.startswith("ready"):
            break
    else:
        sys.exit("demo: the test application did not start")
    log("the test application is up")
    with open(os.path.join(outdir, "kestrix.log"), "w") as output:
        kestrix = subprocess.Popen([os.path.join(build, "bin", "Kestrix")], env=env, stdout=output,
                                   stderr=subprocess.STDOUT)
    try:
        owned = wait_for(lambda: "true" in subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
             "com.harrowind.kestrix"], capture_output=True, text=True).stdout, 20)
        if not owned:
            sys.exit("demo: Kestrix did not start; see kestrix.log")
        log("Kestrix is running")
        text = wait_for(lambda: find(app.pid, lambda n: n.get_role() == Atspi.Role.TEXT), 10)
        if not text:
            sys.exit("demo: the text view is not on the accessibility bus")
        extents = text.get_extents(Atspi.CoordType.SCREEN)
        start = (extents.x + 1, extents.y + 12)
        end = (extents.x + 104, extents.y + 12)
        shot(outdir, "1-before")

        frame = None
        for _ in range(8):  # the event monitor needs a moment after Kestrix starts
            log("dragging over the first words")
            drag(start, end)
            frame = wait_for(popup_frame, 2)
            if frame:
                break
            pointer(extents.x + extents.width - 20, extents.y + extents.height - 20, "b1c")
            time.sleep(0.7)
        if not frame:
            sys.exit("demo: no bar appeared; see kestrix.log")
        time.sleep(0.4)
        log("the bar is at %d,%d (%dx%d)" % frame)
        shot(outdir, "2-bar")

        copy = wait_for(lambda: find(kestrix.pid, lambda n: n.get_role() == Atspi.Role.PUSH_BUTTON
                                     and n.get_name() == "Copy"), 5)
        if not copy:
            sys.exit("demo: the bar has no Copy button")
        x, y = centre(copy)
        pointer(x, y)
        time.sleep(0.3)
        shot(outdir, "3-copy-hovered")
        def clipboard():
            return subprocess.run(["xclip", "-selection", "clipboard", "-o"],
                                  capture_output=True, text=True).stdout

        pointer(x, y, "b1c")
        # What was on the clipboard before (kept by an earlier copy's keeper, say) is served until the
        # copy lands: wait for the selected words themselves.
        copied = wait_for(lambda: (lambda held: held if held and TEXT.startswith(held) else None)(clipboard()), 3)
        copied = copied or clipboard()
        log("the clipboard holds: %r" % copied)
        if not copied or not TEXT.startswith(copied):
            sys.exit("demo: Copy did not put the selected words on the clipboard; see kestrix.log")
        time.sleep(0.5)
        shot(outdir, "4-after-copy")
        log("screenshots and kestrix.log are in " + outdir)
    finally:
        kestrix.terminate()
        kestrix.wait(5)
        app.terminate()


if __name__ == "__main__":
    main()
