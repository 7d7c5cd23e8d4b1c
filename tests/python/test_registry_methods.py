"""The bound methods of CodeUnitRegistry, called as a user calls them."""

import gc
import os
import pathlib

import pytest

from quillmore_code_unit_registry import CodeUnitRegistry, VemoError, compute_file_checksum

STALE = "0" * 32  # a well-formed checksum that no test file has
DEFAULTED = {"extensions": {}, "inScope": True, "isMissing": False, "schemaVersion": 1}


@pytest.fixture
def registry(root):
    return CodeUnitRegistry.init(root)


@pytest.fixture
def write(root):
    """Writes a file below the root and returns its path relative to the root."""
    def write_file(relative, text="select 1;\n"):
        path = pathlib.Path(root, relative)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        return relative
    return write_file


def unit_files(root):
    return sorted(name for name in os.listdir(os.path.join(root, "registry"))
                  if name.endswith(".json"))


def raised_by(call):
    with pytest.raises(Exception) as raised:
        call()
    return raised.value


# Main paths -------------------------------------------------------------------------------


def test_create_get_update_delete(registry):
    uid = registry.create({"kind": "databaseObject", "source": {"objectType": "table"}})
    assert type(uid) is str and len(uid) == 36
    assert registry.create({"id": "given"}) == "given"
    assert registry.update(uid, {"source.name": "B", "source": {"name": "A"}}) is None
    unit = registry.get_by_id(uid)
    assert unit["source"]["name"] == "B"  # "source" applied before "source.name"
    assert unit["kind"] == "databaseObject"
    assert registry.get_by_id(id=uid, include=("kind",)) == {**DEFAULTED, "kind": "databaseObject"}
    assert registry.get_by_id(uid, []) == DEFAULTED
    assert registry.delete(uid) is None
    assert raised_by(lambda: registry.get_by_id(uid)).error_code == 1003


def test_upsert_merges_over_the_stored_unit(registry):
    assert registry.upsert({"id": "a", "source": {"name": "A"}}) == "a"
    assert registry.upsert({"id": "a", "inScope": False}) == "a"
    unit = registry.get_by_id("a")
    assert unit["source"]["name"] == "A" and unit["inScope"] is False


DEPENDS_ON_A = {"dependsOn": [{"id": "a"}]}


@pytest.mark.parametrize("call, succeeded, side_effects", [
    (lambda r: r.create_batch([{"id": "b"}, {"id": "a"}]), ["b"], []),
    (lambda r: r.create_batch([{"id": "b", "dependencies": DEPENDS_ON_A}]), ["b", "a"], ["a"]),
    (lambda r: r.upsert_batch([{"id": "b"}, {"id": "a", "inScope": False}]), ["b", "a"], []),
    (lambda r: r.update_batch([("a", {"inScope": False}), ["b", {}]]), ["a"], []),
    (lambda r: r.update_where("id = 'a'", {"inScope": False}), ["a"], []),
    (lambda r: r.migrate_schema_all(), [], []),
])
def test_batch_writes_return_the_batch_result(registry, call, succeeded, side_effects):
    registry.create({"id": "a"})
    result = call(registry)
    assert list(result) == ["succeeded", "failed", "sideEffectIds"]
    assert result["succeeded"] == succeeded
    assert result["sideEffectIds"] == side_effects
    for failure in result["failed"]:
        assert list(failure) == ["id", "error"]
        assert list(failure["error"]) == ["code", "message", "trace", "details"]


def test_batch_failures_carry_the_error_info(registry):
    registry.create({"id": "a"})
    result = registry.update_batch([("a", {}), ("missing", {})])
    [failure] = result["failed"]
    assert failure["id"] == "missing"
    assert failure["error"]["code"] == 1003
    assert failure["error"]["details"] == {"id": "missing"}
    assert result["succeeded"] == ["a"]


def test_a_document_no_load_would_accept_is_not_written(registry, root):
    registry.create({"id": "a"})
    changed = raised_by(lambda: registry.update("a", {"id": "b"}))
    assert isinstance(changed, VemoError) and changed.error_code == 1007
    assert "Cannot change the id of code unit 'a' to 'b'" in str(changed)
    assert raised_by(lambda: registry.create({"id": "c", "schemaVersion": 0})).error_code == 1021
    assert unit_files(root) == ["a.json"]
    assert [unit["id"] for unit in registry.find_all()] == ["a"]


def test_find_all_hands_every_option_to_the_engine(registry):
    registry.create({"id": "a", "source": {"objectType": "table", "name": "T"}})
    registry.create({"id": "s", "kind": "script", "source": {"name": "${DB}.P"},
                     "dependencies": {"dependsOn": [{"id": "a"}]}})
    assert [u["id"] for u in registry.find_all()] == [u["id"] for u in registry.find_all(None)]
    assert len(registry.find_all({})) == 2
    options = {"filter": "id = 's'", "fields": ["id", "source.name"],
               "include_dependencies": True, "bindings": {"${DB}": "PROD"}}
    found = sorted(registry.find_all(options), key=lambda u: u["id"])
    assert found == [{**DEFAULTED, "id": "a", "source": {"name": "T"}},
                     {**DEFAULTED, "id": "s", "source": {"name": "PROD.P"}}]
    assert registry.find_all({"filter": "id = 'none'"}) == []


@pytest.mark.parametrize("enabled", [True, False])
def test_returning_units_leaves_the_garbage_collector_as_it_was(registry, enabled):
    registry.create({"id": "a", "extensions": {"k": [1, {"x": None}]}})
    was_enabled = gc.isenabled()
    try:
        gc.enable() if enabled else gc.disable()
        assert [u["id"] for u in registry.find_all()] == ["a"]
        assert registry.find_by_object({"id": "a"})[0]["extensions"] == {"k": [1, {"x": None}]}
        assert gc.isenabled() == enabled
    finally:
        gc.enable() if was_enabled else gc.disable()


def test_find_by_object(registry):
    registry.create({"id": "a", "source": {"objectType": "table", "name": "T"}})
    registry.create({"id": "b", "source": {"objectType": "view"}})
    assert [u["id"] for u in registry.find_by_object({"source": {"objectType": "table"}})] == ["a"]
    assert registry.find_by_object({"id": "b"}, include=["id"]) == [{**DEFAULTED, "id": "b"}]
    assert registry.find_by_object({"id": "b"}, None)[0]["source"] == {"objectType": "view"}


def test_refresh_dependencies_and_cycles(registry):
    registry.create({"id": "a"})
    registry.create({"id": "b", "dependencies": {"dependsOn": [{"id": "a"}]}})
    assert registry.refresh_dependencies() is None
    assert registry.get_by_id("a")["dependencies"]["requiredBy"] == ["b"]
    registry.update("a", {"dependencies.dependsOn": [{"id": "b"}]})
    assert raised_by(registry.refresh_dependencies).error_code == 1014


def test_update_checksum_and_validate_checksum(registry, write, root):
    path = write("source/a.sql")
    digest = compute_file_checksum(os.path.join(root, path))
    registry.create({"id": "a", "files": {"source": {"path": path},
                                          "converted": {"path": "quillmore/gone.sql",
                                                        "checksum": STALE}}})
    assert registry.validate_checksum("a", "all") == {"entries": [
        {"field": "files.source", "status": "missing_checksum", "stored_checksum": None,
         "computed_checksum": digest},
        {"field": "files.converted", "status": "missing_file", "stored_checksum": STALE,
         "computed_checksum": None},
        {"field": "files.snapshot", "status": "missing_path", "stored_checksum": None,
         "computed_checksum": None},
    ]}
    assert registry.update_checksum("a", checksum_mode="source") is None
    assert registry.get_by_id("a")["files"]["source"]["checksum"] == digest
    [source, converted, snapshot] = registry.validate_checksum(id="a", checksum_mode="source")[
        "entries"]
    assert (source["status"], converted["status"], snapshot["status"]) == (
        "match", "skipped", "skipped")
    assert raised_by(lambda: registry.update_checksum("a", "all")).error_code == 1023


def test_validate_and_validate_unit(registry, root):
    registry.create({"id": "a"})
    clean = {"is_valid": True, "files_checked": 1, "issues": []}
    assert registry.validate() == clean
    assert registry.validate("none") == clean
    assert registry.validate_unit("a") == clean
    pathlib.Path(root, "registry", "bad.json").write_text("{")
    pathlib.Path(root, "registry", "new.json").write_text('{"id": "new", "schemaVersion": 99}')
    result = registry.validate(checksum_mode="all")
    assert list(result) == ["is_valid", "files_checked", "issues"]
    assert (result["is_valid"], result["files_checked"]) == (False, 3)
    by_file = {issue["file"]: issue for issue in result["issues"]}
    assert list(by_file["bad.json"]) == ["file", "kind", "message"]
    assert by_file["bad.json"]["kind"] == "invalid_json"
    assert list(by_file["new.json"]) == ["file", "kind", "message", "error_code"]
    assert (by_file["new.json"]["kind"], by_file["new.json"]["error_code"]) == (
        "schema_migration_error", 1020)
    assert registry.validate_unit("new", "none")["issues"] == [by_file["new.json"]]


def test_find_sql_file_changes(registry, write):
    registry.create({"id": "a1", "files": {"source": {"path": write("source/a.sql"),
                                                      "checksum": STALE}}})
    registry.create({"id": "B1", "files": {"source": {"path": "source/gone.sql",
                                                      "checksum": STALE}}})
    write("source/untracked.sql")
    write("quillmore/untracked.sql")
    changes = registry.find_sql_file_changes()
    assert list(changes) == ["code_unit_changes", "untracked_files"]
    assert list(changes["code_unit_changes"]) == ["B1", "a1"]  # byte order: upper case first
    assert changes["code_unit_changes"]["a1"] == [
        {"path": "source/a.sql", "file_type": "source", "change_type": "modified"}]
    assert changes["code_unit_changes"]["B1"][0]["change_type"] == "removed"
    assert changes["untracked_files"] == [
        {"path": "quillmore/untracked.sql", "file_type": "converted", "change_type": "added"},
        {"path": "source/untracked.sql", "file_type": "source", "change_type": "added"}]
    only_a1 = registry.find_sql_file_changes("source", filter="id = 'a1'")
    assert list(only_a1["code_unit_changes"]) == ["a1"]
    assert registry.find_sql_file_changes("source", None) == registry.find_sql_file_changes(
        "source")


def test_find_sql_file_changes_lists_errors_last(registry, root):
    os.makedirs(os.path.join(root, "source", "dir"))
    registry.create({"id": "a", "files": {"source": {"path": "source/dir", "checksum": STALE}}})
    changes = registry.find_sql_file_changes("source")
    assert list(changes) == ["code_unit_changes", "untracked_files", "errors"]
    [error] = changes["errors"]
    assert list(error) == ["id", "field", "message"]
    assert (error["id"], error["field"]) == ("a", "source")
    assert changes["code_unit_changes"] == {}



# None and omitted options ----------------------------------------------------------------


@pytest.mark.parametrize("options, checksummed", [
    ((), False),
    ((None,), False),
    (({},), False),
    (({"checksum_mode": None},), False),
    (({"checksum_mode": "none"},), False),
    (({"checksum_mode": "source", "checksumMode": object()},), True),
])
def test_write_options_select_checksums(registry, write, options, checksummed):
    uid = registry.create({"files": {"source": {"path": write("source/a.sql")}}}, *options)
    assert ("checksum" in registry.get_by_id(uid)["files"]["source"]) is checksummed


# Argument errors -------------------------------------------------------------------------

MODE_TEXT = ("Invalid checksum mode '{}': expected one of none, source, converted, snapshot, "
             "all")

ARGUMENT_ERRORS = [
    (lambda r: r.create(), TypeError,
     "CodeUnitRegistry.create() missing 1 required positional argument: 'code_unit'"),
    (lambda r: r.create({}, None, 1), TypeError,
     "CodeUnitRegistry.create() takes from 1 to 2 positional arguments but 3 were given"),
    (lambda r: r.create({}, option=None), TypeError,
     "CodeUnitRegistry.create() got an unexpected keyword argument 'option'"),
    (lambda r: r.update(), TypeError,
     "CodeUnitRegistry.update() missing 2 required positional arguments: 'id' and 'updates'"),
    (lambda r: r.update_checksum("a"), TypeError,
     "CodeUnitRegistry.update_checksum() missing 1 required positional argument: "
     "'checksum_mode'"),
    (lambda r: r.delete("a", "b"), TypeError,
     "CodeUnitRegistry.delete() takes 1 positional arguments but 2 were given"),
    (lambda r: r.get_by_id(5), TypeError,
     "argument 'id': 'int' object is not an instance of 'str'"),
    (lambda r: r.get_by_id(None), TypeError,
     "argument 'id': 'None' is not an instance of 'str'"),
    (lambda r: r.get_by_id("a", include="id"), TypeError,
     "argument 'include': Can't extract `str` to `Vec`"),
    (lambda r: r.update_where(None, {}), TypeError,
     "argument 'filter': 'None' is not an instance of 'str'"),
    (lambda r: r.validate(None), TypeError,
     "argument 'checksum_mode': 'None' is not an instance of 'str'"),
    (lambda r: r.find_sql_file_changes(filter=5), TypeError,
     "argument 'filter': 'int' object is not an instance of 'str'"),
    (lambda r: r.create(None), ValueError,
     "unexpected type: 'None' is not an instance of 'Mapping'"),
    (lambda r: r.upsert({"kind": "table"}), ValueError,
     "unknown variant `table`, expected one of `databaseObject`, `script`, `etl`, "
     "`parameterizedReference`"),
    (lambda r: r.create({}, {1: "all"}), ValueError, "dict keys must have type str"),
    (lambda r: r.create({}, {"checksum_mode": 5}), ValueError,
     "unexpected type: 'int' object is not an instance of 'str'"),
    (lambda r: r.create_batch(None), ValueError,
     "unexpected type: 'None' is not an instance of 'Sequence'"),
    (lambda r: r.upsert_batch([{}, 5]), ValueError,
     "unexpected type: 'int' object is not an instance of 'Mapping'"),
    (lambda r: r.update("a", None), ValueError,
     "unexpected type: 'None' is not an instance of 'Mapping'"),
    (lambda r: r.update_batch([("a",)]), ValueError, "expected sequence of length 2, got 1"),
    (lambda r: r.find_all(5), ValueError,
     "unexpected type: 'int' object is not an instance of 'Mapping'"),
    (lambda r: r.find_all({"bindings": {"DB": None}}), ValueError,
     "unexpected type: 'None' is not an instance of 'str'"),
    (lambda r: r.find_by_object({"id": b"a"}), ValueError,
     "invalid type: byte array, expected any valid JSON value"),
    (lambda r: r.create({}, {"checksum_mode": "ALL"}), VemoError, MODE_TEXT.format("ALL")),
    (lambda r: r.update_batch([], {"checksum_mode": ""}), VemoError, MODE_TEXT.format("")),
    (lambda r: r.validate("ALL"), VemoError, MODE_TEXT.format("ALL")),
    (lambda r: r.find_sql_file_changes(" all"), VemoError, MODE_TEXT.format(" all")),
]


@pytest.mark.parametrize("call, error, text", ARGUMENT_ERRORS)
def test_argument_errors(registry, root, call, error, text):
    registry.create({"id": "a"})
    raised = raised_by(lambda: call(registry))
    assert type(raised) is error
    assert str(raised) == text
    if error is VemoError:
        assert raised.error_code == 1013
    assert unit_files(root) == ["a.json"]  # nothing written


# Which failure wins: direct arguments, then codec-read ones (write options last), then the
# checksum mode, then the operation.
FAILURE_ORDER = [
    (lambda r: r.find_by_object(b"x", include="id"), TypeError, "argument 'include'"),
    (lambda r: r.create({"kind": 1}, {"checksum_mode": 5}), ValueError, "expected either"),
    (lambda r: r.create_batch(5, {"checksum_mode": "ALL"}), ValueError, "'Sequence'"),
    (lambda r: r.update(5, None, {"checksum_mode": "ALL"}), TypeError, "argument 'id'"),
    (lambda r: r.update("missing", None, {"checksum_mode": "ALL"}), ValueError, "'Mapping'"),
    (lambda r: r.update("missing", {}, {"checksum_mode": "ALL"}), VemoError, "'ALL'"),
    (lambda r: r.update_where("((", {}, {"checksum_mode": "ALL"}), VemoError, "'ALL'"),
    (lambda r: r.update_checksum(5, "ALL"), TypeError, "argument 'id'"),
    (lambda r: r.validate_checksum("missing", "ALL"), VemoError, "'ALL'"),
    (lambda r: r.validate_unit("missing", 5), TypeError, "argument 'checksum_mode'"),
    (lambda r: r.find_sql_file_changes("ALL", 5), TypeError, "argument 'filter'"),
    (lambda r: r.find_sql_file_changes("all", "(("), VemoError, "Filter error"),
]


@pytest.mark.parametrize("call, error, text", FAILURE_ORDER)
def test_first_failure_wins(registry, call, error, text):
    raised = raised_by(lambda: call(registry))
    assert type(raised) is error
    assert text in str(raised)
