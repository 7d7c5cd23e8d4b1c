"""A path holding NUL names no file: never the shorter path that ends at the NUL."""

import os
import pathlib

import pytest

from quillmore_code_unit_registry import (
    CodeUnitRegistry,
    VemoError,
    VemoLogger,
    compute_file_checksum,
)

NUL_PATH = "source/a.sql\0/etc/passwd"  # names source/a.sql up to the NUL
REFUSED = "file name contained an unexpected NUL byte"
OPEN_FAILED = (1023, "Failed to open '{root}/" + NUL_PATH + "': " + REFUSED)


@pytest.fixture
def project(tmp_path):
    """A registry whose unit "a" tracks NUL_PATH, while source/a.sql exists and its digest is
    the stored checksum."""
    root = str(tmp_path / "project")
    registry = CodeUnitRegistry.init(root)
    source = pathlib.Path(root, "source", "a.sql")
    source.parent.mkdir()
    source.write_text("abc")
    digest = compute_file_checksum(str(source))
    registry.create({"id": "a", "files": {"source": {"path": NUL_PATH, "checksum": digest}}})
    return registry, root


def outcome(call):
    """What the call returns, or the code and message of the VemoError it raises."""
    try:
        return call()
    except VemoError as error:
        return (error.error_code, str(error))


def filled(value, **names):
    """`value` with every text in it formatted with `names`."""
    if isinstance(value, str):
        return value.format(**names)
    if isinstance(value, (tuple, list)):
        return type(value)(filled(item, **names) for item in value)
    if isinstance(value, dict):
        return {key: filled(item, **names) for key, item in value.items()}
    return value


def changes_and_errors(changes):
    return changes["code_unit_changes"], changes.get("errors")


@pytest.mark.parametrize("call, expected", [
    pytest.param(lambda r, root, tmp: compute_file_checksum(os.path.join(root, NUL_PATH)),
                 OPEN_FAILED, id="compute_file_checksum"),
    pytest.param(lambda r, root, tmp: r.create({"id": "b", "files": {"source": {"path": NUL_PATH}}},
                                               {"checksum_mode": "source"}),
                 OPEN_FAILED, id="checksum hook"),
    pytest.param(lambda r, root, tmp: r.update_checksum("a", "source"),
                 OPEN_FAILED, id="update_checksum"),
    pytest.param(lambda r, root, tmp: r.validate_checksum("a", "source")["entries"][0]["status"],
                 "io_error", id="validate_checksum"),
    pytest.param(lambda r, root, tmp: [(issue["kind"], issue["message"])
                                       for issue in r.validate_unit("a", "source")["issues"]],
                 [("checksum_mismatch",
                   "I/O error reading file for field 'files.source': unable to compute checksum")],
                 id="validate_unit"),
    pytest.param(lambda r, root, tmp: changes_and_errors(r.find_sql_file_changes("source")),
                 ({}, [{"id": "a", "field": "source", "message": OPEN_FAILED[1]}]),
                 id="find_sql_file_changes"),
    pytest.param(lambda r, root, tmp: CodeUnitRegistry.exists(root + "\0x"),
                 False, id="exists"),
    pytest.param(lambda r, root, tmp: CodeUnitRegistry.open(root + "\0x"),
                 (1001, "Registry not found at path: {root}\0x"), id="open"),
    pytest.param(lambda r, root, tmp: CodeUnitRegistry.init(str(tmp / "new") + "\0x"),
                 (1008, "IO error: " + REFUSED), id="init"),
    pytest.param(lambda r, root, tmp: VemoLogger.init_in_dir("CLI", str(tmp / "logs") + "\0x"),
                 (1023, "Failed to create_dir_all '{tmp}/logs\0x': Invalid argument (os error 22)"),
                 id="VemoLogger.init_in_dir"),
])
def test_path_holding_nul_names_no_file(project, tmp_path, call, expected):
    registry, root = project
    assert outcome(lambda: call(registry, root, tmp_path)) == filled(expected, root=root,
                                                                      tmp=tmp_path)
    # Nothing was made where the path before the NUL points.
    assert sorted(os.listdir(tmp_path)) == ["project"]
    assert sorted(os.listdir(os.path.join(root, "registry"))) == [".gitignore", ".locks", "a.json"]
