# Loaded by the screen reader from its preferences folder in screen_reader_test.py's private session.
# It writes every utterance to $QUELTAN_SPEECH_LOG, one a line after the time it was spoken (the
# system's monotonic clock, in seconds, and a tab), instead of sending it to a speech server (the test
# has no audio device), and makes SIGTERM end the screen reader at once: its own graceful shutdown can
# hang for seconds on a session that is being torn down.
import os
import time

import orca.orca
import orca.speech as speech

_record = open(os.environ["QUELTAN_SPEECH_LOG"], "a", buffering=1, encoding="utf-8")


def _line(text):
    _record.write("%.3f\t%s\n" % (time.monotonic(), " ".join(str(text).split())))


_speak = speech._speak


def _recorded_speak(text, acss, interrupt):
    _line(text)
    _speak(text, acss, interrupt)


_speak_key = speech.speakKeyEvent


def _recorded_key(event, acss=None):
    _line("[key] " + event.getKeyName())
    _speak_key(event, acss)


_speak_character = speech.speakCharacter


def _recorded_character(character, acss=None):
    _line("[char] " + character)
    _speak_character(character, acss)


speech._speak = _recorded_speak
speech.speakKeyEvent = _recorded_key
speech.speakCharacter = _recorded_character
# No speech server: what would be said is only recorded.
speech.init = lambda: None


def _quit_now(signum, frame):
    _record.flush()
    os._exit(0)


# main() installs its handlers by these names after this file has run.
orca.orca.shutdownOnSignal = _quit_now
