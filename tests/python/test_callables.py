import pytest

from quillmore_code_unit_registry import (
    CodeUnitRegistry,
    compute_file_checksum,
    current_schema_version,
    generate_id,
    list_error_codes,
)

LIST_ERROR_CODES_DOC = (
    "Returns a list of [name, code] pairs for every error variant.\n\n"
    "Used by the Python contract test to verify the `ErrorCode` IntEnum\n"
    "stays in sync with the core's `Error` enumeration."
)

SIGNATURES = [
    (CodeUnitRegistry.exists, "(path)", None),
    (CodeUnitRegistry.init, "(path)", "Initialize a new registry at the given path"),
    (CodeUnitRegistry.open, "(path)", "Open an existing registry at the given path"),
    (CodeUnitRegistry.create, "($self, code_unit, options=None)",
     "Create a new code unit on disk. Returns the ID."),
    (CodeUnitRegistry.update_checksum, "($self, id, checksum_mode)",
     "Recompute checksums for selected file entries on an existing code unit.\n"
     '`checksum_mode`: "none" | "source" | "converted" | "snapshot" | "all"'),
    (CodeUnitRegistry.find_sql_file_changes, '($self, checksum_mode="all", filter=None)',
     "Detect source-code changes (modified, removed, untracked files)."),
    (CodeUnitRegistry.migrate_schema_all, "($self)",
     "Migrate all registry documents to the current schema version.\n\n"
     "Best-effort: per-file failures are returned in `BatchResult.failed`.\n"
     "Raises only on batch-level failures; partial progress may have occurred."),
    (compute_file_checksum, "(path)",
     "Hash a file with xxHash3-128 and return the 32-character lowercase hex digest.\n\n"
     "The path must be absolute. File-not-found raises VemoError (code 1023, FileIoError)."),
    (generate_id, "()", None),
    (list_error_codes, "()", LIST_ERROR_CODES_DOC),
    (current_schema_version, "()",
     "Return the current schema version supported by this library."),
]


@pytest.mark.parametrize("function, text_signature, doc", SIGNATURES,
                         ids=[entry[0].__name__ for entry in SIGNATURES])
def test_text_signature_and_doc(function, text_signature, doc):
    assert function.__text_signature__ == text_signature
    assert function.__doc__ == doc


def test_registry_method_table_order():
    assert [name for name in vars(CodeUnitRegistry) if not name.startswith("__")] == [
        "exists", "init", "open", "create", "create_batch", "get_by_id", "find_all",
        "find_by_object", "update", "update_where", "update_batch", "upsert", "upsert_batch",
        "update_checksum", "validate_checksum", "validate", "validate_unit",
        "find_sql_file_changes", "delete", "refresh_dependencies", "migrate_schema_all"]


@pytest.mark.parametrize("function", [generate_id, compute_file_checksum, list_error_codes,
                                      current_schema_version])
def test_module_functions_are_bound_to_the_module(native, function):
    assert function.__module__ == "_native"
    assert function.__self__ is native


@pytest.mark.parametrize("function", [generate_id, list_error_codes, current_schema_version])
@pytest.mark.parametrize("args, kwargs", [((1,), {}), ((), {"x": 1})])
def test_functions_without_parameters_refuse_arguments(function, args, kwargs):
    with pytest.raises(TypeError):
        function(*args, **kwargs)
