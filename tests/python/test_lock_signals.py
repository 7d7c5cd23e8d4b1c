"""A handled signal that arrives while a write waits for the writer's lock: the interpreter's
handler runs there, as for Python's own blocking calls; the wait goes on when it returns, and the
write fails with its exception, nothing written, when it raises.

A second process holds the lock. It interrupts the wait only once this process is blocked in it
(/proc/locks lists the blocked request), so the signal always meets the wait."""

import contextlib
import os
import pathlib
import signal
import subprocess
import sys

import pytest

from quillmore_code_unit_registry import CodeUnitRegistry

pytestmark = pytest.mark.skipif(not os.path.exists("/proc/locks"),
                                reason="needs /proc/locks to see the blocked wait")

# argv: the lock file, the pid of the waiting process, and what to do after the signal:
# "rewait" releases the lock once the waiter is blocked in the lock again (or after a bounded
# time), "hold" keeps it until its stdin is closed.
HOLDER = r"""
import fcntl, os, signal, sys, time

lock_path, waiter, then = sys.argv[1], sys.argv[2], sys.argv[3]


def blocked(inode):
    # A blocked request reads "1: -> FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> ...".
    with open("/proc/locks") as locks:
        for line in locks:
            fields = line.split()
            if (len(fields) > 6 and fields[1] == "->" and fields[5] == waiter
                    and fields[6].rsplit(":", 1)[-1] == str(inode)):
                return True
    return False


def wait_until_blocked(inode, seconds):
    deadline = time.monotonic() + seconds
    while not blocked(inode) and time.monotonic() < deadline:
        time.sleep(0.002)


with open(lock_path, "a") as held:
    fcntl.flock(held, fcntl.LOCK_EX)
    inode = os.fstat(held.fileno()).st_ino
    print("held", flush=True)
    wait_until_blocked(inode, 10)
    os.kill(int(waiter), signal.SIGALRM)
    if then == "rewait":
        time.sleep(0.05)
        wait_until_blocked(inode, 5)
    else:
        sys.stdin.read()
"""


@contextlib.contextmanager
def lock_held_elsewhere(root, then):
    """A process that holds the writer's lock of the registry at `root` and sends this process
    SIGALRM once it waits for it."""
    lock_path = pathlib.Path(root) / "registry" / ".locks" / "registry.lock"
    holder = subprocess.Popen(
        [sys.executable, "-c", HOLDER, str(lock_path), str(os.getpid()), then],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline() == "held\n"
        yield
    finally:
        holder.stdin.close()
        holder.wait(timeout=30)


@contextlib.contextmanager
def handling_sigalrm(handler):
    previous = signal.signal(signal.SIGALRM, handler)
    try:
        yield
    finally:
        signal.signal(signal.SIGALRM, previous)


def registry_files(root):
    return {path.name: path.read_bytes()
            for path in (pathlib.Path(root) / "registry").iterdir() if path.is_file()}


def test_a_handler_that_returns_lets_the_wait_go_on(tmp_path):
    # The wait ended with VemoError 1006 "Lock acquisition failed: Interrupted system call".
    registry = CodeUnitRegistry.init(str(tmp_path))
    handled = []
    with handling_sigalrm(lambda signum, frame: handled.append(signum)):
        with lock_held_elsewhere(tmp_path, "rewait"):
            assert registry.create({"id": "a", "kind": "script"}) == "a"
    assert handled == [signal.SIGALRM]
    assert registry.get_by_id("a")["kind"] == "script"


class Stop(Exception):
    pass


WRITES = [
    ("create", lambda r: r.create({"id": "b", "kind": "script"}), KeyboardInterrupt),
    ("create", lambda r: r.create({"id": "b", "kind": "script"}), Stop),
    ("update", lambda r: r.update("a", {"kind": "etl"}), KeyboardInterrupt),
    ("delete", lambda r: r.delete("a"), KeyboardInterrupt),
    ("upsert_batch", lambda r: r.upsert_batch([{"id": "b"}, {"id": "a"}]), KeyboardInterrupt),
    ("update_where", lambda r: r.update_where("id = 'a'", {"kind": "etl"}), KeyboardInterrupt),
    ("refresh_dependencies", lambda r: r.refresh_dependencies(), KeyboardInterrupt),
    ("migrate_schema_all", lambda r: r.migrate_schema_all(), KeyboardInterrupt),
]


@pytest.mark.parametrize("name, write, exception", WRITES,
                         ids=[f"{name}-{exception.__name__}" for name, _, exception in WRITES])
def test_a_handler_that_raises_fails_the_write_with_its_exception(tmp_path, name, write,
                                                                  exception):
    # Ctrl-C during the wait raised VemoError 1006 instead of KeyboardInterrupt.
    registry = CodeUnitRegistry.init(str(tmp_path))
    registry.create({"id": "a", "kind": "script"})
    before = registry_files(tmp_path)

    def handler(signum, frame):
        raise exception("stop")

    with handling_sigalrm(handler), lock_held_elsewhere(tmp_path, "hold"):
        with pytest.raises(exception) as raised:
            write(registry)
    assert str(raised.value) == "stop"
    assert raised.value.__context__ is None
    assert registry_files(tmp_path) == before
