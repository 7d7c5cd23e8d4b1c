import re

import pytest

from quillmore_code_unit_registry import CodeUnitRegistry, VemoError, VemoLogger, validate_bindings

LOCATION = re.compile(r"^src/core/registry/registry\.cc:\d+:\d+$")


def test_exception_type():
    assert VemoError.__module__ == "vemo_state"
    assert VemoError.__name__ == VemoError.__qualname__ == "VemoError"
    assert VemoError.__doc__ is None
    assert VemoError.__bases__ == (Exception,)


def init_twice(root):
    CodeUnitRegistry.init(root)
    CodeUnitRegistry.init(root)


@pytest.mark.parametrize("action, code, template", [
    (init_twice, 1002, "Registry already exists at path: {}"),
    (CodeUnitRegistry.open, 1001, "Registry not found at path: {}"),
])
def test_core_error_raised_as_vemo_error(root, action, code, template):
    with pytest.raises(VemoError) as raised:
        action(root)
    error = raised.value
    message = template.format(root)
    assert error.args == (message,)
    assert str(error) == message
    assert error.error_code == code
    assert list(error.info) == ["code", "message", "trace", "details"]
    assert error.info["code"] == code
    assert error.info["message"] == message
    [entry] = error.info["trace"]
    assert list(entry) == ["location", "message"]
    assert LOCATION.match(entry["location"]), entry["location"]
    assert entry["message"] == message
    assert error.info["details"] == {"path": root}


def test_error_without_details_has_no_details_key(tmp_path):
    blocker = tmp_path / "file"
    blocker.write_text("")
    with pytest.raises(VemoError) as raised:
        CodeUnitRegistry.init(str(blocker))
    error = raised.value
    assert error.error_code == 1008
    assert list(error.info) == ["code", "message", "trace"]
    assert error.info["message"] == str(error)


class Foreign:
    pass


Foreign.__qualname__ = "For\0eign"


@pytest.mark.parametrize("call, kind, message", [
    (lambda log_dir: validate_bindings({"kind": "ta\0ble"}, {}), ValueError,
     "unknown variant `ta\0ble`, expected one of `databaseObject`, `script`, `etl`, "
     "`parameterizedReference`"),
    (lambda log_dir: validate_bindings({}, {}, **{"pro\0vided": 1}), TypeError,
     "validate_bindings() got an unexpected keyword argument 'pro\0vided'"),
    (lambda log_dir: CodeUnitRegistry.exists(Foreign()), TypeError,
     "argument 'path': 'For\0eign' object is not an instance of 'str'"),
    (lambda log_dir: VemoLogger.init_in_dir("CLI", log_dir).is_enabled("de\0bug"), VemoError,
     "Validation error: Invalid log level 'de\0bug': expected one of debug, info, warn, error"),
])
def test_message_keeps_text_after_a_nul(tmp_path, call, kind, message):
    with pytest.raises(kind) as raised:
        call(str(tmp_path))
    assert raised.value.args == (message,)
    if kind is VemoError:
        assert raised.value.info["message"] == message
