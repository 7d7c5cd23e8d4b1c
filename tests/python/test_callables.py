import pytest

from quillmore_code_unit_registry import (
    CodeUnitRegistry,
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


@pytest.mark.parametrize("function", [generate_id, list_error_codes, current_schema_version])
def test_module_functions_are_bound_to_the_module(native, function):
    assert function.__module__ == "_native"
    assert function.__self__ is native


@pytest.mark.parametrize("function", [generate_id, list_error_codes, current_schema_version])
@pytest.mark.parametrize("args, kwargs", [((1,), {}), ((), {"x": 1})])
def test_functions_without_parameters_refuse_arguments(function, args, kwargs):
    with pytest.raises(TypeError):
        function(*args, **kwargs)
