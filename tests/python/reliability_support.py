"""Shared pieces of the reliability tests (tests/python/test_reliability_*.py).

Length of a run: VEMO_RELIABILITY_SCALE, a positive integer (1 when unset), multiplies the
rounds of work of every reliability test and the number of crashes; every deadline grows with
it. The short form (1) is what CI runs; for a longer run, for example
    VEMO_RELIABILITY_SCALE=10 python -m pytest -q tests/python -k reliability
VEMO_RELIABILITY_SEED fixes the seed of the random choices (delays, dependencies); each test
prints the seed it used, so a failing run can be repeated with it.

Every piece of work that could hang runs in a child process started with the "spawn" context
(the native module's thread pool does not survive a fork), and every wait for a child has a
deadline: a child that does not answer in time is killed and the test fails.
"""

import collections
import multiprocessing
import multiprocessing.connection
import os
import random
import signal
import time
import traceback

import pytest

SCALE = max(1, int(os.environ.get("VEMO_RELIABILITY_SCALE", "1")))
CONTEXT = multiprocessing.get_context("spawn")

# Figures the tests record as they run; conftest.py prints them at the end of the session.
FIGURES = collections.Counter()


def seeded_random(test_name):
    """A random generator whose seed is printed, taken from VEMO_RELIABILITY_SEED when set."""
    seed = int(os.environ.get("VEMO_RELIABILITY_SEED", str(time.time_ns() % 1_000_000)))
    print(f"{test_name}: seed {seed} (VEMO_RELIABILITY_SEED={seed} repeats it)")
    return random.Random(seed)


def table_unit(uid, depends_on=()):
    """A valid databaseObject document; depends_on lists the ids it depends on."""
    return {
        "id": uid,
        "kind": "databaseObject",
        "source": {"objectType": "table", "name": uid.upper(), "platform": "teradata"},
        "dependencies": {"dependsOn": [{"id": d} for d in depends_on]},
    }


def error_code(call, *args):
    """Runs call(*args): None when it succeeds, else the error_code of its VemoError."""
    from quillmore_code_unit_registry import VemoError

    try:
        call(*args)
    except VemoError as e:
        return e.error_code
    return None


def _run_and_send(connection, target, args):
    try:
        outcome = ("ok", target(*args))
    except BaseException:  # noqa: B902 - the parent reports whatever the child raised
        outcome = ("raised", traceback.format_exc())
    connection.send(outcome)
    connection.close()


class Child:
    """target(*args) running in a spawned process; its return value comes back by a pipe."""

    def __init__(self, target, *args):
        self.name = target.__name__
        self._receiver, sender = CONTEXT.Pipe(duplex=False)
        self.process = CONTEXT.Process(target=_run_and_send, args=(sender, target, args),
                                       daemon=True)
        self.process.start()
        sender.close()
        FIGURES["processes started"] += 1

    def sent_early(self):
        """What the child sent already (its result or its traceback), or None."""
        try:
            return self._receiver.recv() if self._receiver.poll(0) else None
        except EOFError:  # it was killed before it sent anything
            return None

    def kill(self):
        """SIGKILL, then reap the process (a killed process ends at once)."""
        if self.process.is_alive():
            os.kill(self.process.pid, signal.SIGKILL)
        self.process.join(10)

    def result(self, timeout):
        """The target's return value; fails the test when it raised, died or did not finish."""
        try:
            if not self._receiver.poll(timeout):
                pytest.fail(f"{self.name} did not finish within {timeout:.0f} s (hang)")
            try:
                status, value = self._receiver.recv()
            except EOFError:
                status, value = "died", None
            if status == "died":
                self.process.join(10)
                pytest.fail(f"{self.name} died without a result, exit code {self.process.exitcode}")
            if status != "ok":
                pytest.fail(f"{self.name} raised:\n{value}")
            return value
        finally:
            self.kill()


def run_in_child(timeout, target, *args):
    """target(*args) in a fresh process, with a deadline; returns its result."""
    return Child(target, *args).result(timeout)


def results_of(children, timeout):
    """The results of several children that run at once, under one deadline for all."""
    deadline = time.monotonic() + timeout
    try:
        return [child.result(max(0.0, deadline - time.monotonic())) for child in children]
    finally:
        for child in children:
            child.kill()
