#!/usr/bin/python3
"""How soon the real screen reader speaks after a click on ">": the time from the click to the new
address being said, against the time from a Tab to the newly focused button being said, in the same
session (the screen reader's own pace on this machine). Runs the screen-reader test's private session
(Xvfb, a session bus, Orca with speech recorded, the program on its own result.rom).

Usage: speech_latency.py PATH/TO/queltan [CLICKS]
Prints the medians and the ratio
    click_to_speech_seconds=...  focus_to_speech_seconds=...
    click_to_speech_vs_focus=...
Target: click_to_speech_vs_focus <= 2: a click is heard about as soon as a focus change (measured
0.2 with Orca 43, 0.8 with Orca 48); a click that waits behind the grid's changes takes seconds. Exit 0 measured, 77 when the session
cannot be set up (as the test, but never failing: a measurement, not a test), 1 when speech never came.
"""

import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "screen_reader"))
os.environ.pop("CI", None)  # a session that cannot be set up is skipped here, not failed
import screen_reader_test as sr  # noqa: E402


def latency(session, action, pattern, deadline=5.0):
    """Seconds from `action` to the first utterance matching `pattern` (the screen reader records when
    it spoke, on the monotonic clock), or None if none came within the deadline."""
    since = len(session.records())
    began = time.monotonic()
    action()
    end = began + deadline
    while time.monotonic() < end:
        for when, text in session.records()[since:]:
            if not text.startswith("[") and re.search(pattern, text):
                return when - began
        time.sleep(0.01)  # only polls the log: the time is the one recorded
    return None


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    clicks = int(sys.argv[2]) if len(sys.argv) == 3 else 7
    session = sr.Session(os.path.abspath(sys.argv[1]))
    try:
        session.start()
        since = session.start_program()
        if session.wait_for(lambda l: any("8000 bit 7" in x for x in l), 20, since) is None:
            print("the program was never announced")
            return 1
        # The focus is on the first box: Shift+Tab reaches "Goto"; then Shift+Tab and Tab go between
        # "Save" and "Goto".
        focus = [latency(session, lambda: session.key("shift+Tab"), r"^Go to address\b")]
        for i in range(clicks):
            if i % 2 == 0:
                focus.append(latency(session, lambda: session.key("shift+Tab"), r"^Save result\.rom\b"))
            else:
                focus.append(latency(session, lambda: session.key("Tab"), r"^Go to address\b"))
        click = []
        for i in range(clicks):
            address = "%04X" % (0x8000 + 0x20 * (i + 1))
            click.append(latency(session, lambda: session.click("^QUELTAN$", 276, 320), r"\b%s\.?$" % address))
    finally:
        session.stop()
    if None in focus or None in click:
        print("the screen reader did not speak within 5 s: focus %s, click %s" % (focus, click))
        return 1
    f, c = statistics.median(focus), statistics.median(click)
    print("click_to_speech_seconds=%.3f  focus_to_speech_seconds=%.3f" % (c, f))
    print("click_to_speech_vs_focus=%.2f" % (c / f))
    return 0


if __name__ == "__main__":
    sys.exit(main())
