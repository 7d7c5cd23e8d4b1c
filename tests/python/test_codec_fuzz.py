"""Fuzzing of the Python codec: the cases of codec_fuzz_cases.py, each target in a child process,
so that a crash fails the test with the input that caused it. Budget and replay: see the
docstring of codec_fuzz_cases.py (VEMO_FUZZ_ITERATIONS, VEMO_FUZZ_SEED)."""

import pathlib
import signal
import subprocess
import sys

import pytest

from codec_fuzz_cases import TARGETS

CASES = pathlib.Path(__file__).with_name("codec_fuzz_cases.py")


def describe_exit(code):
    if code < 0:
        try:
            return f"killed by {signal.Signals(-code).name}"
        except ValueError:
            return f"killed by signal {-code}"
    return f"exit status {code}"


@pytest.mark.parametrize("target", TARGETS)
def test_codec_survives_arbitrary_objects(target, tmp_path):
    log = tmp_path / "input.txt"
    child = subprocess.run(
        [sys.executable, "-X", "faulthandler", str(CASES), target, str(log)],
        capture_output=True, text=True, errors="backslashreplace",
    )
    if child.returncode != 0:
        last_call = log.read_text(errors="backslashreplace") if log.exists() else "(none)"
        pytest.fail(
            f"the fuzz child of {target!r} ended with {describe_exit(child.returncode)}\n"
            f"last call (the one that crashed or hung, if so): {last_call}\n"
            f"--- stdout ---\n{child.stdout[-20000:]}\n--- stderr ---\n{child.stderr[-20000:]}",
            pytrace=False,
        )
