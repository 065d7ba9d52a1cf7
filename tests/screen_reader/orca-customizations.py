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


# Orca 43 names these speakKeyEvent and speakCharacter, Orca 48 speak_key_event and speak_character.
_KEY = "speak_key_event" if hasattr(speech, "speak_key_event") else "speakKeyEvent"
_CHARACTER = "speak_character" if hasattr(speech, "speak_character") else "speakCharacter"
_speak_key = getattr(speech, _KEY)


def _recorded_key(event, acss=None):
    name = event.get_key_name() if hasattr(event, "get_key_name") else event.getKeyName()
    _line("[key] " + name)
    _speak_key(event, acss)


_speak_character = getattr(speech, _CHARACTER)


def _recorded_character(character, acss=None):
    _line("[char] " + character)
    _speak_character(character, acss)


speech._speak = _recorded_speak
setattr(speech, _KEY, _recorded_key)
setattr(speech, _CHARACTER, _recorded_character)
# Orca 48 keeps the description it generated for an object for up to two seconds, whatever change
# events say meanwhile: a control visited again sooner is read with its old description (a row's
# old value, no address). A user takes longer than that between visits; this test does not, so
# descriptions are read fresh each time. (Orca 43 keeps none.)
try:
    from orca import generator as _generator
except ImportError:
    _generator = None
if _generator is not None and hasattr(_generator.Generator, "CACHED_DESCRIPTION"):
    _describe = _generator.Generator._generate_accessible_description

    def _fresh_description(self, obj, **args):
        _generator.Generator.CACHED_DESCRIPTION.pop(hash(obj), None)
        return _describe(self, obj, **args)

    _generator.Generator._generate_accessible_description = _fresh_description

# No speech server: what would be said is only recorded.
speech.init = lambda: None


def _quit_now(signum, frame):
    _record.flush()
    os._exit(0)


# main() installs its handlers by these names after this file has run.
orca.orca.shutdownOnSignal = _quit_now
