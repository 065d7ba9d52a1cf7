#!/usr/bin/python3
"""Runs the real screen reader (Orca, over the AT-SPI bus) against the real program and checks what
it says after each step, from its own record of every utterance.

A private session: Xvfb, a session bus of its own (which starts the AT-SPI bus), a private HOME and
XDG folders, the screen reader with the customisations file beside this script, and the program in a
folder with its own result.rom. Input is real X input (xdotool). Everything runs in one process group,
which is killed at the end; the test fails if anything of the session is left running.

Usage: screen_reader_test.py PATH/TO/queltan
QUELTAN_KEEP_LOGS=1 keeps the session's logs after a pass, and has the screen reader's debug log hold
everything (without it, its warnings only: all of it slows the screen reader down several times).
QUELTAN_SCREEN_READER_NOISE=1 has another X client draw on the session's display all the while (ico,
from Debian's x11-apps, which the suite does not install: apt-get install x11-apps), as on a desktop
where other programs paint; tests/screen_reader/stress.sh runs the test so, every core busy.
Exit 0 passed, 1 failed, 77 skipped (only when it cannot set up and CI is not set).
Works with Orca 43 (Debian 12) and Orca 48 (Debian 13): it checks what a listener needs to hear,
not a release's words for roles or its punctuation.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
MARK = "QUELTAN_SCREEN_READER_SESSION"

# The image: 8000 holds 41 ("A"), 803F holds 00, every other byte the low byte of its address.
IMAGE = bytearray(range(256)) * 128
IMAGE[0x00] = 0x41
IMAGE[0x3F] = 0x00

# Starts the screen reader as its own launcher does, less the launcher's search for (and, with
# --replace, killing of) other screen readers of the same user, which would touch a user's own.
ORCA_MAIN = """
import sys
from orca import debug
# Warnings (such as content it cannot speak) always; everything when asked, which slows it down.
debug.debugLevel = debug.LEVEL_ALL if sys.argv[3] else debug.LEVEL_WARNING
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[1], "w")
from orca import orca
# The settings manager as both releases offer it: Orca 43 names it getManager and getPrefsDir,
# Orca 48 get_manager and get_prefs_dir.
from orca import settings_manager
manager = (getattr(settings_manager, "get_manager", None) or settings_manager.getManager)()
manager.activate(sys.argv[2], {})
sys.path.insert(0, (getattr(manager, "get_prefs_dir", None) or manager.getPrefsDir)())
sys.exit(orca.main())
"""


# Does the named button's "Press" action over AT-SPI, as assistive technology does (through the
# AT-SPI library itself, which every release of the screen reader brings).
PRESS = """
import sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]

def find(node):
    if node.get_name() == sys.argv[1] and node.get_role() == Atspi.Role.PUSH_BUTTON:
        return node
    for child in children(node):
        found = child and find(child)
        if found:
            return found
    return None

apps = [a for a in children(Atspi.get_desktop(0)) if a is not None and a.get_name() == "queltan"]
if not apps:
    sys.exit("the program is not on the accessibility bus")
button = find(apps[0])
if button is None:
    sys.exit("no button named " + sys.argv[1])
names = [button.get_action_name(i).lower() for i in range(button.get_n_actions())]
button.do_action(names.index("press"))
"""


def skip_or_fail(reason):
    if os.environ.get("CI"):
        print("FAIL: cannot set up the screen-reader session: " + reason)
        sys.exit(1)
    print("SKIP: " + reason)
    sys.exit(SKIP)


def die_with_parent():
    # A killed test takes its session with it.
    import ctypes

    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Session:
    def __init__(self, program):
        self.program = program
        self.root = tempfile.mkdtemp(prefix="queltan-sr-")
        self.pgid = None
        self.processes = []
        self.speech_log = os.path.join(self.root, "speech.log")
        self.debug_log = os.path.join(self.root, "orca-debug.log")
        self.app = None
        self.noise = None

    # --- processes ---

    def spawn(self, argv, **kwargs):
        group = {"process_group": 0} if self.pgid is None else {"process_group": self.pgid}
        process = subprocess.Popen(argv, env=self.env, preexec_fn=die_with_parent, **group, **kwargs)
        if self.pgid is None:
            self.pgid = process.pid
        self.processes.append(process)
        return process

    def read_line_from(self, argv, what, deadline=10):
        """Starts argv with a pipe on fd 3 and returns the first line it writes there."""
        read_end, write_end = os.pipe()
        os.set_inheritable(write_end, True)
        process = self.spawn(
            [a.replace("FD", str(write_end)) for a in argv],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.root, what + ".err"), "w"),
        )
        os.close(write_end)
        data = b""
        end = time.monotonic() + deadline
        os.set_blocking(read_end, False)
        while b"\n" not in data:
            if process.poll() is not None or time.monotonic() > end:
                os.close(read_end)
                skip_or_fail("%s did not start (see %s.err)" % (what, what))
            try:
                chunk = os.read(read_end, 256)
            except BlockingIOError:
                time.sleep(0.02)
                continue
            if not chunk:
                time.sleep(0.02)
            data += chunk
        os.close(read_end)
        return data.decode().strip()

    def start(self):
        for tool in ("Xvfb", "dbus-daemon", "xdotool", "matchbox-window-manager"):
            if not shutil.which(tool):
                skip_or_fail(tool + " is not installed")
        noisy = bool(os.environ.get("QUELTAN_SCREEN_READER_NOISE"))
        if noisy and not shutil.which("ico"):
            # Asked for: a run without it would pass for one with it.
            print("FAIL: QUELTAN_SCREEN_READER_NOISE is set, but ico is not installed (Debian's x11-apps)")
            sys.exit(1)
        try:
            import orca  # noqa: F401  (the screen reader's own package)
        except ImportError:
            skip_or_fail("the screen reader (Debian's orca) is not installed")

        folders = {}
        for name in ("home", "config", "data", "cache", "runtime", "work", "prefs"):
            folders[name] = os.path.join(self.root, name)
            os.makedirs(folders[name], mode=0o700)
        shutil.copy(os.path.join(HERE, "orca-customizations.py"), folders["prefs"])
        with open(os.path.join(folders["work"], "result.rom"), "wb") as rom:
            rom.write(IMAGE)
        self.work = folders["work"]
        self.prefs = folders["prefs"]

        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "HOME": folders["home"],
            "XDG_CONFIG_HOME": folders["config"],
            "XDG_DATA_HOME": folders["data"],
            "XDG_CACHE_HOME": folders["cache"],
            "XDG_RUNTIME_DIR": folders["runtime"],
            "QT_QPA_PLATFORM": "xcb",
            "GSETTINGS_BACKEND": "memory",
            "QUELTAN_SPEECH_LOG": self.speech_log,
            MARK: self.root,
        }
        display = self.read_line_from(
            ["Xvfb", "-displayfd", "FD", "-nolisten", "tcp", "-screen", "0", "1024x768x24"], "Xvfb"
        )
        self.env["DISPLAY"] = ":" + display
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.read_line_from(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=FD"], "dbus-daemon"
        )
        # A window manager gives the program's window and dialogs the focus, as on any desktop. Now and
        # then it cannot open the display it was given at once ("can't open display"); it is started
        # again until it runs or the deadline passes.
        def window_manager():
            return self.spawn(
                ["matchbox-window-manager", "-use_titlebar", "no", "-use_dialog_mode", "free"],
                stdout=subprocess.DEVNULL,
                stderr=open(os.path.join(self.root, "wm.err"), "a"),
            )

        wm = window_manager()
        end = time.monotonic() + 30
        while subprocess.run(["xdotool", "get_num_desktops"], env=self.env, capture_output=True).returncode:
            if time.monotonic() > end:
                skip_or_fail("the window manager did not start (see wm.err)")
            if wm.poll() is not None:
                wm = window_manager()
            time.sleep(0.05)
        if noisy:
            # On the root window: it keeps the X server busy drawing, but takes no focus and covers
            # nothing.
            self.noise = self.spawn(
                ["ico", "-r", "-faces"],
                stdout=subprocess.DEVNULL,
                stderr=open(os.path.join(self.root, "noise.err"), "w"),
            )
        open(self.speech_log, "w").close()
        self.orca = self.spawn(
            ["/usr/bin/python3", "-c", ORCA_MAIN, self.debug_log, self.prefs, os.environ.get("QUELTAN_KEEP_LOGS", "")],
            cwd=folders["home"],
            stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.root, "orca.err"), "w"),
        )
        if not self.wait_for(lambda lines: any("Screen reader on" in l for l in lines), 30, 0):
            skip_or_fail("the screen reader did not start (see %s)" % self.debug_log)

    def start_program(self):
        mark = self.mark()
        self.app = self.spawn(
            [self.program],
            cwd=self.work,
            stdout=open(os.path.join(self.root, "queltan.out"), "w"),
            stderr=subprocess.STDOUT,
        )
        return mark

    def stop(self):
        """Ends the whole session and returns what of it was still running afterwards."""
        if self.pgid is not None:
            for sig, grace in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
                try:
                    os.killpg(self.pgid, sig)
                except ProcessLookupError:
                    break
                end = time.monotonic() + grace
                while time.monotonic() < end and any(p.poll() is None for p in self.processes):
                    time.sleep(0.05)
            for p in self.processes:
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    pass
        # What the session bus started (the AT-SPI bus and registry) carries the session's mark.
        left = self.marked_processes()
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        return left

    def marked_processes(self):
        found = []
        needle = ("%s=%s" % (MARK, self.root)).encode()
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as environ:
                    if needle in environ.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                pass
        return found

    # --- speech ---

    def records(self):
        """Every utterance so far, as (when, text): when on the monotonic clock, which the screen reader
        shares with this process."""
        with open(self.speech_log, encoding="utf-8") as log:
            return [(float(when), text) for when, _, text in (l.partition("\t") for l in log.read().splitlines())]

    def lines(self):
        return [text for _, text in self.records()]

    def mark(self):
        return len(self.lines())

    def wait_for(self, condition, deadline, since):
        """Waits until condition(utterances since `since`) holds; returns them, or None at the deadline."""
        end = time.monotonic() + deadline
        while True:
            said = self.lines()[since:]
            if condition(said):
                return said
            if time.monotonic() > end:
                return None
            time.sleep(0.05)

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], env=self.env, check=True)

    def click(self, title, x, y):
        """A left click at (x, y) in the visible window whose title matches `title`."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], env=self.env,
                               capture_output=True, text=True)
        window = found.stdout.split()[0] if found.stdout.split() else None
        if window is None:
            raise AssertionError("no window titled %s" % title)
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"], env=self.env,
                       check=True)

    def press(self, name):
        subprocess.run(["/usr/bin/python3", "-c", PRESS, name], env=self.env, check=True, timeout=20)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], env=self.env, check=True)


def spoken(lines):
    """The utterances without key and character echo."""
    return [l for l in lines if not l.startswith("[")]


# What a listener needs to hear, in words every release of the screen reader uses: not its names for
# roles ("push button" or "button") nor its punctuation (a final period or none).
END = r"\.?$"
BUTTON = r"\bbutton\b"


def box(name, checked):
    """A box: its address and bit, then its state (checked None: the state need not be said again)."""
    if checked is None:
        return r"^%s\b" % name
    return r"^%s\b.*%s%s" % (name, r"(?<!not )\bchecked" if checked else r"\bnot checked", END)


def button(name):
    return r"^%s\b.*%s" % (name, BUTTON)


def value(text):
    """A row's value as its label shows it."""
    return "^" + re.escape(text) + END


def flat_line(left, right):
    """A line of flat review: a row of each block, side by side, its label and its boxes in order."""

    def names(byte):
        return r".*".join(r"\b80%02X bit %d\b" % (byte, bit) for bit in range(7, -1, -1))

    return r"^%02X:.*%s.*%s.*\b%02X:" % (left, names(left), names(right), right)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    session = Session(os.path.abspath(sys.argv[1]))
    failures = []
    transcript = []

    def step(name, keys, expect, deadline=5, forbid=None):
        """Presses `keys` and waits until the utterances since then hold every pattern of `expect`
        (regular expressions, each matching an utterance of its own, in any order); `forbid` must
        match none. The deadline only bounds "never heard": how soon speech follows is measured by
        scripts/bench."""
        since = session.mark()
        if callable(keys):
            keys()
        elif keys:
            session.key(*keys)

        def heard(said):
            """Whether every pattern matches an utterance of its own."""
            free = list(spoken(said))
            for pattern in expect:
                match = next((l for l in free if re.search(pattern, l)), None)
                if match is None:
                    return False
                free.remove(match)
            return True

        got = session.wait_for(heard, deadline, since)
        transcript.append((name, session.lines()[since:] if got is None else got))
        if got is None:
            failures.append("%s: expected %s, heard %s" % (name, expect, session.lines()[since:]))
        elif forbid and any(re.search(forbid, l) for l in spoken(got)):
            failures.append("%s: heard %s, which it should not" % (name, got))
        return got

    try:
        session.start()
        since = session.start_program()
        if session.wait_for(lambda l: any("8000 bit 7" in x for x in l), 20, since) is None:
            failures.append("the program's window and first box were never announced: %s" % session.lines()[since:])
            raise RuntimeError
        transcript.append(("start", session.lines()[since:]))

        # A box reached by Tab: its address and bit, state and its row's value.
        step("Tab to a box", ["Tab"], [box("8000 bit 6", True), value("41:A")])
        # Space flips it: the new state and the row's new value, and not the whole page.
        step("Space on the box", ["space"], [r"^not checked" + END, value("01:")], forbid=r"bit \d")
        step("Space on the box again", ["space"], [r"^checked" + END, value("41:A")], forbid=r"bit \d")

        # An accessibility action on ">" and "<" leaves the focus on the box, which is renamed by the
        # step: the box's new address and its row's value.
        step("Press action on >", lambda: session.press("Next page"), [box("8020 bit 6", None), value("20:")])
        step("Press action on <", lambda: session.press("Previous page"), [box("8000 bit 6", None), value("41:A")])
        # The window's page keys do the same, the focus staying on the box.
        step("Page Down on the box", ["Page_Down"], [box("8020 bit 6", None), value("20:")])
        step("Page Up on the box", ["Page_Up"], [box("8000 bit 6", None), value("41:A")])
        # Flat review reads the window as it is now, the boxes and labels no one has visited since the
        # step included: its line is the row of both blocks beside each other. (Keypad 8 as the keypad
        # sends it with Num Lock off.)
        step("Page Down again", ["Page_Down"], [box("8020 bit 6", None), value("20:")])
        step("Flat review of this line", ["KP_Up"], [flat_line(0x20, 0x30)], forbid=r"\b80[01]\w\b")
        step("Leave flat review", ["KP_Subtract"], [r"(?i)\bleaving flat review\b"])
        step("Page Up again", ["Page_Up"], [box("8000 bit 6", None), value("41:A")])

        # Backwards from the box before: "Goto", "Save", "V", "^", ">", "<".
        step("Shift+Tab to the first box", ["shift+Tab"], [box("8000 bit 7", False)])
        step("Shift+Tab to Goto", ["shift+Tab"], [button("Go to address")])
        step("Shift+Tab to Save", ["shift+Tab"], [button(r"Save result\.rom")])
        step("Shift+Tab to V", ["shift+Tab"], [button("Down one byte")])
        step("Space on V", ["space"], [r"\b8001" + END], forbid=BUTTON)
        step("Shift+Tab to ^", ["shift+Tab"], [button("Up one byte")])
        step("Space on ^", ["space"], [r"\b8000" + END], forbid=BUTTON)
        step("Shift+Tab to >", ["shift+Tab"], [button("Next page")])
        step("Space on >", ["space"], [r"\b8020" + END], forbid=BUTTON)
        step("Space on > again", ["space"], [r"\b8040" + END], forbid=BUTTON)
        step("Shift+Tab to <", ["shift+Tab"], [button("Previous page")])
        step("Space on <", ["space"], [r"\b8020" + END], forbid=BUTTON)

        for name in ("Next page", "Up one byte", "Down one byte", r"Save result\.rom"):
            step("Tab to " + name.replace("\\", ""), ["Tab"], [button(name)])
        # The message, in a window that says it is an alert.
        step("Space on Save", ["space"], [r"^alert\b", r"\bSave done!"])
        step("Close the message", ["Return"], [button(r"Save result\.rom")])

        step("Tab to Goto", ["Tab"], [button("Go to address")])
        # The field holds the default answer, all of it selected.
        step("Space on Goto", ["space"], [r"^Goto Addr dialog" + END, r"^8000\b"])
        session.type("12")
        step("A wrong answer", ["Return"], [r"^alert\b", r"\bWrong HEX value" + END])
        step("Close the error", ["Return"], [button("Go to address")])

        # A mouse press on ">" (its middle, in the window) moves the focus there and steps. The screen
        # reader follows the focus silently or says the button, whose description has the address by
        # then; either way the new address is heard.
        step("Click on >", lambda: session.click("^QUELTAN$", 276, 320), [r"\b8040" + END])
        # Pressed again, the focused button only has its description changed.
        step("Click on > again", lambda: session.click("^QUELTAN$", 276, 320), [r"\b8060" + END])
        step("Press action on < from >", lambda: session.press("Previous page"), [r"\b8040" + END])
        # A box reached after the steps is named by the page shown now.
        step("Shift+Tab to <", ["shift+Tab"], [button("Previous page")])
        step("Shift+Tab to the last box", ["shift+Tab"], [box("805F bit 0", True), value("5F:_")])
        # Its state too: the same box on the page before shows 00.
        step("Tab to < from the last box", ["Tab"], [button("Previous page")])
        step("Space on < once more", ["space"], [r"\b8020" + END], forbid=BUTTON)
        step("Shift+Tab to the last box again", ["shift+Tab"], [box("803F bit 0", False), value("00:")])

        # A right Goto answer: the focus comes back to "Goto", which says where it went.
        step("Tab to Goto from the last box", ["Tab"] * 6, [button("Go to address")])
        step("Goto again", ["space"], [r"^Goto Addr dialog" + END, r"^8000\b"])
        session.type("8100")
        step("A right answer", ["Return"], [button("Go to address"), r"\b8100" + END])
        # Said once: it would come before what the next key brings.
        step("Shift+Tab to Save from Goto", ["shift+Tab"], [button(r"Save result\.rom")], forbid="8100")
    except RuntimeError:
        pass  # said in failures already
    except (subprocess.SubprocessError, OSError, AssertionError) as error:
        failures.append("driving the session failed: %s" % error)
    finally:
        if session.app is not None and session.app.poll() is not None:
            failures.append("the program ended on its own (exit %s)" % session.app.returncode)
        if session.noise is not None and session.noise.poll() is not None:
            failures.append("the drawing client ended early (exit %s, see noise.err)" % session.noise.returncode)
        left = session.stop()
        if left:
            failures.append("processes of the session were still running after it ended: %s" % left)

    for name, lines in transcript:
        print("%s:" % name)
        for line in lines:
            print("    " + line)
    if failures:
        print("\nFAILED (logs in %s):" % session.root)
        for failure in failures:
            print("  " + failure)
        return 1
    if os.environ.get("QUELTAN_KEEP_LOGS"):
        print("\nlogs in " + session.root)
    else:
        shutil.rmtree(session.root, ignore_errors=True)
    print("\npassed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
