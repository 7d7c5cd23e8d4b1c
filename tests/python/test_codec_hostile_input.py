"""Input objects whose own methods pull the ground from under the reader.

Each case runs in a child interpreter with the debug allocator, which fills freed memory, so a
reference that the reader used after the caller's code dropped it crashes there instead of
passing by luck; the parent reports the crash as a failure.
"""

import os
import subprocess
import sys
import textwrap

import pytest

import native_probes

PRELUDE = """
import collections.abc, gc, operator
import quillmore_code_unit_registry as qcur
import _native_test_probes as probes
from quillmore_code_unit_registry import validate_bindings, validate_script_io


def fresh(text):
    # A str object that nothing but its holder references.
    return "".join(list(text))


class Hostile(collections.abc.Mapping):
    # keys() and values() hand out lists that the mapping keeps and may empty later.
    def __init__(self, *pairs):
        self.k = [fresh(k) for k, _ in pairs]
        self.v = [v for _, v in pairs]
        self.n = len(pairs)
        for value in self.v:
            if isinstance(value, Wiper):
                value.owner = self

    def keys(self):
        return self.k

    def values(self):
        return self.v

    def __len__(self):
        return self.n

    def __iter__(self):
        return iter(list(self.k))

    def __getitem__(self, key):
        return dict(zip(self.k, self.v))[key]

    def wipe(self):
        self.k.clear()
        self.v.clear()


class WipingKey(Hostile):
    # A one-key enumeration mapping whose item access empties its own key list.
    def __getitem__(self, key):
        value = super().__getitem__(key)
        self.wipe()
        return value


class Wiper:
    owner = None


class TruthWiper(Wiper):
    def __bool__(self):
        self.owner.wipe()
        return True


class IndexWiper(Wiper):
    def __index__(self):
        self.owner.wipe()
        return 7


class LenWiper(Wiper, collections.abc.Sequence):
    def __len__(self):
        self.owner.wipe()
        return 0

    def __getitem__(self, index):
        raise IndexError(index)


class Orphan(Hostile):
    # Drops every dict that holds it as a value while its keys are taken.
    def keys(self):
        for holder in gc.get_referrers(self):
            if type(holder) is dict and self in holder.values():
                holder.clear()
        return super().keys()


def show(call):
    try:
        print(repr(call()))
    except Exception as error:
        print(type(error).__name__ + ": " + str(error))
"""

CASES = [
    pytest.param(
        'validate_bindings(Hostile(("inScope", TruthWiper()), ("kind", "script"),'
        ' ("scriptBindings", [{"name": "RUN"}])), {})',
        "{'missing': ['RUN'], 'extra': [], 'empty': []}",
        id="truth-test-empties-the-key-list"),
    pytest.param(
        'probes._probe_read("CodeUnit", Hostile(("schemaVersion", IndexWiper()), ("id", "u1")))'
        '["id"]',
        "'u1'",
        id="index-empties-the-key-list"),
    pytest.param(
        'validate_bindings({"kind": WipingKey(("script", None)), "scriptBindings": []}, {})',
        "{'missing': [], 'extra': [], 'empty': []}",
        id="enum-item-access-drops-its-key"),
    pytest.param(
        'probes._probe_read("CodeStatus", Hostile(("kept", LenWiper()), ("later", 1)))',
        "{'kept': [], 'later': 1}",
        id="status-section-value-drops-its-key"),
    pytest.param(
        'validate_script_io({"kind": "script",'
        ' "extensions": Hostile(("list", LenWiper()), ("tail", 2))}, [])',
        "{'missing': [], 'extra': [], 'direction_mismatch': []}",
        id="free-form-value-empties-the-key-list"),
    pytest.param(
        'operator.methodcaller("validate_bindings", script=Orphan(("kind", "script")),'
        ' provided={})(qcur)',
        "{'missing': [], 'extra': [], 'empty': []}",
        id="argument-dropped-by-its-call-dict"),
]


@pytest.mark.parametrize("call, shown", CASES)
def test_reader_survives_caller_code(call, shown):
    source = PRELUDE + f"\nshow(lambda: {call})\n"
    env = native_probes.child_env(PYTHONMALLOC="debug")
    child = subprocess.run([sys.executable, "-c", source], capture_output=True, text=True,
                           env=env)
    assert child.returncode == 0, f"child ended with {child.returncode}:\n{child.stderr}"
    assert child.stdout.strip() == shown
