import re

import pytest

from quillmore_code_unit_registry import (
    VemoError,
    compute_file_checksum,
    current_schema_version,
    generate_id,
    list_error_codes,
)

UUID_V4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")

ERROR_CODES = [
    ("RegistryNotFound", 1001), ("RegistryAlreadyExists", 1002), ("CodeUnitNotFound", 1003),
    ("CodeUnitAlreadyExists", 1004), ("InvalidStateTransition", 1005), ("LockError", 1006),
    ("ValidationError", 1007), ("IoError", 1008), ("JsonError", 1009), ("InvalidPath", 1010),
    ("FilterError", 1011), ("InvalidChecksumMode", 1013), ("CycleDetected", 1014),
    ("WriteSucceededRefreshFailed", 1015), ("ScopedRefreshRequiresFullRefresh", 1016),
    ("ScopedRefreshUnresolvedDependency", 1017), ("HookReentrant", 1018),
    ("DuplicateBatchId", 1019), ("SchemaVersionNewerThanSupported", 1020),
    ("SchemaMigrationError", 1021), ("RegistrySchemaMigrationRequired", 1022),
    ("FileIoError", 1023),
]


def test_generate_id_returns_fresh_uuid4_texts():
    ids = [generate_id() for _ in range(3)]
    assert all(UUID_V4.match(i) for i in ids), ids
    assert len(set(ids)) == 3


def test_list_error_codes_returns_tuples_in_code_order():
    codes = list_error_codes()
    assert type(codes) is list
    assert all(type(entry) is tuple for entry in codes)
    assert codes == ERROR_CODES


def test_current_schema_version():
    assert current_schema_version() == 1
    assert type(current_schema_version()) is int


def test_compute_file_checksum(tmp_path, monkeypatch):
    (tmp_path / "f").write_bytes(b"")
    digest = "99aa06d3014798d86001c324468d497f"  # XXH3-128 of no bytes
    assert compute_file_checksum(str(tmp_path / "f")) == digest
    monkeypatch.chdir(tmp_path)
    assert compute_file_checksum(path="f") == digest  # relative to the working directory


@pytest.mark.parametrize("name, op", [("missing", "open"), (".", "read")])  # "." is a directory
def test_compute_file_checksum_failures(tmp_path, name, op):
    path = str(tmp_path / name)
    with pytest.raises(VemoError) as raised:
        compute_file_checksum(path)
    assert raised.value.error_code == 1023
    assert str(raised.value).startswith(f"Failed to {op} '{path}': ")
    assert raised.value.info["details"] == {"op": op, "path": path}


def test_compute_file_checksum_takes_a_text_path(tmp_path):
    with pytest.raises(TypeError) as raised:
        compute_file_checksum(tmp_path)
    assert str(raised.value) == "argument 'path': 'PosixPath' object is not an instance of 'str'"
