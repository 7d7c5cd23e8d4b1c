"""Hostile entries in the registry directory: every reader and writer answers in bounded time
and memory, with a clear error or a plain result, and the other units stay readable.

Length: these cases do not grow with VEMO_RELIABILITY_SCALE (see reliability_support.py).
"""

import json
import os
import resource

import pytest

from quillmore_code_unit_registry import CodeUnitRegistry, VemoError

from reliability_support import FIGURES, run_in_child, table_unit

IO_ERROR, JSON_ERROR = 1008, 1009
MEMORY_LIMIT = 2 << 30  # bytes of address space for the probing process


def attempt(call, *args):
    """The call's result, or the error_code of the VemoError it raised."""
    try:
        return call(*args)
    except VemoError as e:
        return e.error_code


def probe(root):
    """Every kind of reader and a writer, on a registry holding the units good and x."""
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))
    registry = CodeUnitRegistry.open(root)
    found = attempt(registry.find_all)
    validation = registry.validate()

    def read(uid):
        unit = attempt(registry.get_by_id, uid)
        return unit["id"] if isinstance(unit, dict) else unit

    return {
        "find_all": sorted(u["id"] for u in found) if isinstance(found, list) else found,
        "validate": (validation["files_checked"],
                     [(i["file"], i["kind"]) for i in validation["issues"]]),
        "get_by_id x": read("x"),
        "get_by_id good": read("good"),
        "create": attempt(registry.create, table_unit("new")),
    }


def write_bytes(data):
    def plant(path, _elsewhere):
        with open(path, "wb") as f:
            f.write(data)
    return plant


def link_to_unit_outside(path, elsewhere):
    target = os.path.join(elsewhere, "x.json")
    with open(target, "w") as f:
        json.dump(table_unit("x"), f)
    os.symlink(target, path)


UNIT_X = json.dumps(table_unit("x")).encode()

# (how x.json is planted, the error code of every read and write, the validation issue of x.json)
CASES = [
    pytest.param(lambda path, _: os.mkfifo(path), IO_ERROR, "io_error", id="fifo"),
    pytest.param(lambda path, _: os.symlink("/dev/zero", path), IO_ERROR, "io_error",
                 id="link-to-dev-zero"),
    pytest.param(lambda path, _: os.mkdir(path), IO_ERROR, "io_error", id="directory"),
    pytest.param(link_to_unit_outside, None, None, id="link-to-unit-outside"),
    pytest.param(write_bytes(UNIT_X.replace(b'"X"', b'"\xff\xfe"')), JSON_ERROR, "invalid_json",
                 id="invalid-utf8"),
    pytest.param(write_bytes(b"\xef\xbb\xbf" + UNIT_X), JSON_ERROR, "invalid_json",
                 id="byte-order-mark"),
    pytest.param(write_bytes(b""), JSON_ERROR, "invalid_json", id="empty"),
    pytest.param(write_bytes(b'{"extensions": ' + b"[" * 10_000 + b"]" * 10_000 + b"}"),
                 JSON_ERROR, "invalid_json", id="nested-10000-deep"),
]


@pytest.mark.parametrize("plant, code, issue", CASES)
def test_hostile_entry_gets_a_clear_answer(tmp_path, plant, code, issue):
    root = str(tmp_path / "project")
    CodeUnitRegistry.init(root).create(table_unit("good"))
    plant(os.path.join(root, "registry", "x.json"), str(tmp_path))
    FIGURES["hostile inputs"] += 1

    outcome = run_in_child(60, probe, root)

    if code is None:
        assert outcome == {"find_all": ["good", "x"], "validate": (2, []),
                           "get_by_id x": "x", "get_by_id good": "good", "create": "new"}
    else:
        # One unreadable file fails every operation that loads the whole registry (a write
        # loads it to refresh dependencies) and nothing else: validation names the file and
        # the other units stay readable.
        assert outcome == {"find_all": code, "validate": (2, [("x.json", issue)]),
                           "get_by_id x": code, "get_by_id good": "good", "create": code}
        assert not os.path.exists(os.path.join(root, "registry", "new.json"))
