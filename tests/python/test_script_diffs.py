import pytest

from quillmore_code_unit_registry import VemoError, validate_bindings, validate_script_io

SCRIPT = {
    "kind": "script",
    "scriptBindings": [{"name": "RUN_DATE"}, {"name": "TARGET_DB"}, {"name": "OUT_DIR"}],
    "scriptMetadata": {"IO": [
        {"direction": "read", "path": {"kind": "binding", "name": "IN"}},
        {"direction": "write", "path": {"kind": "literal", "source": "/out.csv"}},
    ]},
}


@pytest.mark.parametrize("provided, expected", [
    ({"RUN_DATE": "2024-01-01", "TARGET_DB": "db", "OUT_DIR": "/o"},
     {"missing": [], "extra": [], "empty": []}),
    ({"RUN_DATE": "x", "ZZ": "1", "AA": "2", "TARGET_DB": " \t"},
     {"missing": ["OUT_DIR"], "extra": ["AA", "ZZ"], "empty": ["TARGET_DB"]}),
])
def test_validate_bindings(provided, expected):
    result = validate_bindings(SCRIPT, provided)
    assert result == expected
    assert list(result) == ["missing", "extra", "empty"]


def test_validate_script_io():
    provided = [
        {"direction": "write", "path": {"kind": "binding", "name": "IN"}},
        {"direction": "read", "path": {"kind": "literal", "source": "/x"}, "note": 1},
    ]
    result = validate_script_io(script=SCRIPT, provided=provided)
    assert result == {
        "missing": ["literal:/out.csv"],
        "extra": ["literal:/x"],
        "direction_mismatch": ["binding:IN"],
    }
    assert list(result) == ["missing", "extra", "direction_mismatch"]


@pytest.mark.parametrize("call", [
    lambda: validate_bindings({"kind": "etl"}, {}),
    lambda: validate_script_io({"kind": "etl"}, []),
])
def test_a_unit_that_is_no_script_is_refused(call):
    with pytest.raises(VemoError) as raised:
        call()
    assert raised.value.error_code == 1007


@pytest.mark.parametrize("call, error, text", [
    (lambda: validate_bindings({"kind": "nonsense"}, ["A"]), TypeError,
     "argument 'provided': 'list' object is not an instance of 'dict'"),
    (lambda: validate_bindings(SCRIPT, {"A": 1}), TypeError,
     "argument 'provided': 'int' object is not an instance of 'str'"),
    (lambda: validate_bindings({"kind": "nonsense"}, {}), ValueError, None),
    (lambda: validate_script_io({"kind": "nonsense"}, [{}]), ValueError, None),
    (lambda: validate_script_io(SCRIPT, [{"direction": "read"}]), ValueError,
     "missing field `path`"),
    (lambda: validate_script_io(SCRIPT), TypeError,
     "validate_script_io() missing 1 required positional argument: 'provided'"),
])
def test_argument_errors(call, error, text):
    with pytest.raises(error) as raised:
        call()
    if text is not None:
        assert str(raised.value) == text


@pytest.mark.parametrize("function, doc", [
    (validate_bindings, "Diff a script's declared `scriptBindings[].name` set against a "
                        "caller-supplied\n`name \u2192 value` map.\n\n"),
    (validate_script_io, None),
])
def test_signatures(function, doc):
    assert function.__text_signature__ == "(script, provided)"
    assert function.__module__ == "_native"
    if doc is None:
        assert function.__doc__ is None
    else:
        assert function.__doc__.startswith(doc)
