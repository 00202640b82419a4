#!/usr/bin/env python3
"""Drives the real quern-sheets under Xvfb as a user would, with xdotool:
cells copied in the window arrive in another X client (xclip) as
tab-separated text and text put there pastes into cells; a real zenity save
dialog answered by typing a path writes the file; quitting with a dialog open
leaves no zenity behind; a termination signal keeps unsaved work; a slow R
call leaves the window taking keys, and Esc stops it.

Usage: xvfb_files.py <quern-sheets> <scratch dir>. Exits 0 when all passed,
1 on a failure, 77 when a tool is missing."""
import os
import select
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77
TOOLS = ["Xvfb", "xdotool", "xclip", "zenity"]


class Failed(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failed(what)


def wait_for(pred, timeout, what):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = pred()
        if value:
            return value
        time.sleep(0.1)
    raise Failed("timed out waiting for " + what)


class Session:
    def __init__(self, exe, scratch):
        self.exe = exe
        self.scratch = scratch
        # -noreset: the server would reset when xdotool's probe leaves, and
        # refuse the window that connects in that moment.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        ready, _, _ = select.select([self.xvfb.stdout], [], [], 20)
        if not ready:
            raise Failed("Xvfb did not start")
        number = self.xvfb.stdout.readline().decode().strip()
        self.env = dict(os.environ)
        self.env["DISPLAY"] = ":" + number
        self.env["XDG_DATA_HOME"] = os.path.join(scratch, "data")
        self.env["HOME"] = os.path.join(scratch, "home")
        # zenity stands in for the desktop portal, which needs a session bus.
        self.env["SDL_FILE_DIALOG_DRIVER"] = "zenity"
        self.env["NO_AT_BRIDGE"] = "1"
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        os.makedirs(self.env["HOME"], exist_ok=True)
        self.helpers = []
        # The number comes before the server takes connections on a busy machine.
        wait_for(lambda: self.run(["xdotool", "getdisplaygeometry"]).returncode == 0, 20, "Xvfb to accept clients")

    def close(self):
        for p in self.helpers:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.xvfb.terminate()
        self.xvfb.wait()

    def run(self, args, stdin=None):
        return subprocess.run(args, env=self.env, input=stdin, capture_output=True, timeout=30)

    def xdo(self, *args):
        return self.run(["xdotool"] + list(args)).stdout.decode().split()

    def start(self, *args):
        cfg_dir = os.path.join(self.env["XDG_DATA_HOME"], "velmarsh", "quern-sheets")
        os.makedirs(cfg_dir, exist_ok=True)
        with open(os.path.join(cfg_dir, "quern-sheets.cfg"), "w") as f:
            f.write("splash = off\n")
        app = subprocess.Popen([self.exe, "--no-splash"] + list(args), env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.helpers.append(app)
        app.window = wait_for(lambda: self.xdo("search", "--onlyvisible", "--name", "^quern sheets$"), 30,
                              "the window")[0]
        self.focus(app.window)
        time.sleep(0.3)
        return app

    def focus(self, window):
        self.run(["xdotool", "windowfocus", "--sync", window])

    def keys(self, *names):
        self.run(["xdotool", "key", "--delay", "40"] + list(names))
        time.sleep(0.3)

    def type(self, text):
        self.run(["xdotool", "type", "--delay", "30", text])
        time.sleep(0.2)

    def command(self, line):
        self.type(":" + line)
        self.keys("Return")

    def dialog(self, app, *keys):
        """Presses keys in the window until a zenity dialog shows (a busy
        machine may lose a key sent while the window is still settling)."""
        find = lambda: self.xdo("search", "--onlyvisible", "--class", "zenity")
        for attempt in range(3):
            self.focus(app.window)
            self.keys(*keys)
            try:
                found = wait_for(find, 20, "the zenity dialog")
                time.sleep(1)  # mapped is not yet ready for keys
                return found[-1]
            except Failed:
                if attempt == 2:
                    raise

    def clipboard(self):
        out = self.run(["xclip", "-o", "-selection", "clipboard"])
        return out.stdout.decode()

    def quit(self, app):
        self.focus(app.window)
        self.keys("ctrl+q")
        check(app.wait(timeout=15) == 0, "the window quits with exit code 0")


def read_cells(path):
    cells = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#") or "\t" not in line:
                continue
            ref, text = line.rstrip("\n").split("\t", 1)
            cells[ref] = text
    return cells


def children(pid, name):
    out = subprocess.run(["pgrep", "-P", str(pid), name], capture_output=True).stdout.decode()
    return [int(p) for p in out.split()]


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    with open("/proc/%d/stat" % pid) as f:
        return f.read().split(")")[-1].split()[0] != "Z"


# ---- the cases ----

def copy_goes_to_another_client(s):
    sheet = os.path.join(s.scratch, "copy.qusheet")
    with open(sheet, "w") as f:
        f.write("# quern sheet 1\nA1\t1\nB1\ttwo\nA2\t=A1+1\n")
    app = s.start(sheet)
    s.keys("ctrl+a", "ctrl+c")
    got = wait_for(lambda: s.clipboard() or None, 10, "the clipboard")
    check(got == "1\ttwo\n=A1+1\t\n", "copied inputs arrive as tab-separated text, got %r" % got)
    s.keys("ctrl+shift+c")
    got = s.clipboard()
    check(got == "1\ttwo\n2\t\n", "copied values arrive as tab-separated text, got %r" % got)
    s.quit(app)


def paste_comes_from_another_client(s):
    app = s.start()
    owner = subprocess.Popen(["xclip", "-quiet", "-i", "-selection", "clipboard"], env=s.env,
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.helpers.append(owner)
    owner.stdin.write(b"p\tq\n\tr\n")
    owner.stdin.close()
    time.sleep(0.5)
    s.focus(app.window)
    s.keys("Right", "Right", "Down", "Down", "ctrl+v")
    out = os.path.join(s.scratch, "pasted.qusheet")
    s.command("w " + out)
    wait_for(lambda: os.path.exists(out), 10, "the saved sheet")
    cells = read_cells(out)
    check(cells == {"C3": "p", "D3": "q", "D4": "r"}, "pasted cells, got %r" % cells)
    s.quit(app)


def a_copy_pastes_back_as_it_was(s):
    # As the sheet file writes them: a tab, a line break and a backslash escaped.
    cells = {"A1": "Smith, John", "B1": "London, UK", "A2": "tab\\there", "B2": 'say "hi"',
             "A3": "two\\nlines", "B3": "'007", "A4": "'=PY(\"1\")", "B4": "=1+2"}
    sheet = os.path.join(s.scratch, "tricky.qusheet")
    with open(sheet, "w") as f:
        f.write("# quern sheet 1\n" + "".join("%s\t%s\n" % kv for kv in cells.items()))
    app = s.start(sheet)
    s.keys("ctrl+a", "ctrl+c")
    want = ('Smith, John\tLondon, UK\n"tab\there"\t"say ""hi"""\n"two\nlines"\t\'007\n'
            '"\'=PY(""1"")"\t=1+2\n')
    got = wait_for(lambda: s.clipboard() or None, 10, "the clipboard")
    check(got == want, "copied inputs are quoted where needed, got %r" % got)
    s.keys("ctrl+Home", "Right", "Right", "Right", "ctrl+v")
    s.keys("ctrl+a", "ctrl+shift+c")
    got = s.clipboard()
    check(got.endswith('"\'=PY(""1"")"\t3\n'), "copied values keep text as text, got %r" % got)
    s.keys("ctrl+Home", "Down", "Down", "Down", "Down", "Down", "ctrl+v")
    out = os.path.join(s.scratch, "pasted.qusheet")
    s.command("w " + out)
    wait_for(lambda: os.path.exists(out), 10, "the saved sheet")
    back = read_cells(out)
    for ref, text in cells.items():
        col, row = ref[0], int(ref[1:])
        moved = chr(ord(col) + 3) + str(row)
        check(back.get(moved) == text, "%s pasted back as %r, got %r" % (moved, text, back.get(moved)))
        value = "3" if text == "=1+2" else text
        below = col + str(row + 5)
        check(back.get(below) == value, "%s pasted as the value %r, got %r" % (below, value, back.get(below)))
    s.quit(app)


def zenity_answer_writes_the_file(s):
    app = s.start()
    s.type("42")
    s.keys("Return")
    dialog = s.dialog(app, "ctrl+s")
    target = os.path.join(s.scratch, "answered")
    # Type the path into the name field; the field may first complete the
    # folder part and take a second Return, or miss keys sent too early.
    for _ in range(5):
        s.focus(dialog)
        s.keys("ctrl+a")
        s.type(target)
        for _ in range(3):
            s.keys("Return")
            if os.path.exists(target + ".qusheet"):
                break
            time.sleep(0.5)
        if os.path.exists(target + ".qusheet"):
            break
    wait_for(lambda: os.path.exists(target + ".qusheet"), 10, "the file chosen in zenity")
    check(read_cells(target + ".qusheet") == {"A1": "42"}, "the answered path holds the sheet")
    s.quit(app)  # saved: ctrl Q quits at once


def no_zenity_outlives_a_quit(s):
    app = s.start()
    s.dialog(app, "ctrl+o")
    zenity = wait_for(lambda: children(app.pid, "zenity"), 10, "zenity as our child")
    app.send_signal(signal.SIGTERM)
    check(app.wait(timeout=15) == 0, "a quit request ends the window with exit code 0")
    wait_for(lambda: not any(alive(p) for p in zenity), 5, "zenity to be gone")


def a_signal_keeps_unsaved_work(s):
    app = s.start()
    s.type("kept")
    s.keys("Return")
    app.send_signal(signal.SIGTERM)
    check(app.wait(timeout=15) == 0, "a quit request ends the window with exit code 0")
    prefs = os.path.join(s.env["XDG_DATA_HOME"], "velmarsh", "quern-sheets")
    kept = sorted(n for n in os.listdir(prefs) if n.startswith("recovered-") and n.endswith(".qusheet"))
    check(len(kept) == 1, "one kept-work file is written: %s" % kept)
    if kept:
        check(read_cells(os.path.join(prefs, kept[0])) == {"A1": "kept"}, "it holds the unsaved cell")


def a_slow_r_call_leaves_the_window_working(s):
    if not shutil.which("Rscript"):
        print("     (no Rscript: skipped)")
        return
    app = s.start()
    s.type('=R("Sys.sleep(30); 1")')
    s.keys("Return")
    started = time.monotonic()
    s.run(["xdotool", "key", "--delay", "0"] + ["Down"] * 20)
    s.type("moved")
    s.keys("Return")
    saved = os.path.join(s.scratch, "busy.qusheet")
    s.command("w " + saved)
    wait_for(lambda: os.path.exists(saved), 20, "the save made while R sleeps")
    cells = read_cells(saved)
    check(cells.get("A1") == '=R("Sys.sleep(30); 1")', "the call is in A1: %s" % cells)
    check(len(cells) == 2 and "moved" in cells.values(), "twenty moves and an edit were taken: %s" % cells)
    s.keys("Escape")
    out = os.path.join(s.scratch, "values.csv")
    s.command("csv " + out)
    wait_for(lambda: os.path.exists(out), 20, "the values")
    with open(out) as f:
        first = f.readline().strip()
    check(first == "#KERNEL!", "Esc stopped the call: A1 is %r" % first)
    check(time.monotonic() - started < 28, "all of it before the call would have ended")
    s.quit(app)


CASES = [copy_goes_to_another_client, paste_comes_from_another_client, a_copy_pastes_back_as_it_was,
         zenity_answer_writes_the_file,
         no_zenity_outlives_a_quit, a_signal_keeps_unsaved_work, a_slow_r_call_leaves_the_window_working]


def main():
    exe, scratch = sys.argv[1], sys.argv[2]
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        print("missing: " + " ".join(missing))
        return SKIP
    failures = 0
    only = sys.argv[3:]
    for case in CASES:
        if only and case.__name__ not in only:
            continue
        s = Session(exe, os.path.join(scratch, case.__name__))
        try:
            case(s)
            print("ok   " + case.__name__)
        except (Failed, subprocess.TimeoutExpired) as e:
            failures += 1
            print("FAIL " + case.__name__ + ": " + str(e))
            if shutil.which("import"):
                shot = os.path.join(scratch, case.__name__ + ".png")
                s.run(["import", "-window", "root", shot])
                print("     screen: " + shot)
            for p in s.helpers:
                if p.poll() is None:
                    p.kill()
                if p.stderr:
                    err = p.stderr.read().decode(errors="replace").strip()
                    if err:
                        print("     log: " + err[-2000:])
        finally:
            s.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
