import collections.abc
import pathlib

import pytest

import native_probes
from quillmore_code_unit_registry import CodeUnitRegistry


def bind(*args, **kwargs):
    """Binds against the hidden callable _probe_bind(first, second, third, fourth=None)."""
    return native_probes.load()._probe_bind(*args, **kwargs)


def extract(kind, value):
    """Extracts the parameter `value` of the hidden _probe_extract directly as `kind`."""
    return native_probes.load()._probe_extract(kind, value)


BINDING_ERRORS = [
    (lambda: CodeUnitRegistry.init(),
     "CodeUnitRegistry.init() missing 1 required positional argument: 'path'"),
    (lambda: bind(1),
     "_probe_bind() missing 2 required positional arguments: 'second' and 'third'"),
    (lambda: bind(fourth=4),
     "_probe_bind() missing 3 required positional arguments: 'first', 'second', and 'third'"),
    (lambda: CodeUnitRegistry.open("a", "b"),
     "CodeUnitRegistry.open() takes 1 positional arguments but 2 were given"),
    (lambda: bind(1, 2, 3, 4, 5),
     "_probe_bind() takes from 3 to 4 positional arguments but 5 were given"),
    (lambda: CodeUnitRegistry.exists(root="a"),
     "CodeUnitRegistry.exists() got an unexpected keyword argument 'root'"),
    (lambda: bind(1, 2, 3, fifth=5),
     "_probe_bind() got an unexpected keyword argument 'fifth'"),
    (lambda: CodeUnitRegistry.init("a", path="a"),
     "CodeUnitRegistry.init() got multiple values for argument 'path'"),
    (lambda: bind(1, 2, 3, first=1),
     "_probe_bind() got multiple values for argument 'first'"),
]


@pytest.mark.parametrize("call, message", BINDING_ERRORS)
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


@pytest.mark.parametrize("args, kwargs, bound", [
    ((1, 2, 3), {}, (1, 2, 3, None)),
    ((1,), {"third": 3, "second": 2}, (1, 2, 3, None)),
    ((), {"fourth": 4, "third": 3, "second": 2, "first": 1}, (1, 2, 3, 4)),
    ((1, 2, 3, None), {}, (1, 2, 3, None)),
])
def test_arguments_bind_by_position_and_keyword(args, kwargs, bound):
    assert bind(*args, **kwargs) == bound


class Holder:
    class Value:
        pass


class StrSubclass(str):
    pass


class DictSubclass(dict):
    pass


EXTRACTION_ERRORS = [
    ("text", 1, "'int' object is not an instance of 'str'"),
    ("text", None, "'None' is not an instance of 'str'"),
    ("text", b"bytes", "'bytes' object is not an instance of 'str'"),
    ("text", Holder.Value(), "'Holder.Value' object is not an instance of 'str'"),
    ("optional_text", 1.5, "'float' object is not an instance of 'str'"),
    ("text_list", "path", "Can't extract `str` to `Vec`"),
    ("text_list", 3, "'int' object is not an instance of 'Sequence'"),
    ("text_list", {"a": 1}, "'dict' object is not an instance of 'Sequence'"),
    ("text_list", ["a", 1], "'int' object is not an instance of 'str'"),
    ("text_list", ("a", None), "'None' is not an instance of 'str'"),
    ("text_map", ["a"], "'list' object is not an instance of 'dict'"),
    ("text_map", None, "'None' is not an instance of 'dict'"),
    ("text_map", {"a": 1}, "'int' object is not an instance of 'str'"),
    ("text_map", {1: "a"}, "'int' object is not an instance of 'str'"),
]


@pytest.mark.parametrize("kind, value, why", EXTRACTION_ERRORS)
def test_extraction_errors_name_the_argument(kind, value, why):
    with pytest.raises(TypeError) as raised:
        extract(kind, value)
    assert str(raised.value) == f"argument 'value': {why}"


@pytest.mark.parametrize("kind, value, extracted", [
    ("text", "x", "x"),
    ("text", StrSubclass("sub"), "sub"),
    ("text", "ünï €", "ünï €"),
    ("optional_text", None, None),
    ("optional_text", "x", "x"),
    ("text_list", None, None),
    ("text_list", [], []),
    ("text_list", ("b", "a"), ["b", "a"]),
    ("text_map", {}, {}),
    ("text_map", DictSubclass(b="2", a="1"), {"a": "1", "b": "2"}),
])
def test_extraction_accepts(kind, value, extracted):
    assert extract(kind, value) == extracted


def test_path_like_objects_are_refused(tmp_path):
    with pytest.raises(TypeError) as raised:
        CodeUnitRegistry.init(tmp_path)
    assert str(raised.value) == (
        f"argument 'path': '{type(tmp_path).__qualname__}' object is not an instance of 'str'")
    assert CodeUnitRegistry.exists(str(tmp_path)) is False


@pytest.mark.parametrize("call", [
    lambda: extract("text", "\ud800"),
    lambda: extract("text_list", ["ok", "\udfff"]),
    lambda: CodeUnitRegistry.open("\ud800"),
])
def test_text_that_is_not_utf8_passes_unicode_error_unchanged(call):
    with pytest.raises(UnicodeEncodeError):
        call()


class LengthFails(collections.abc.Sequence):
    def __init__(self, error):
        self.error = error

    def __len__(self):
        raise self.error

    def __getitem__(self, index):
        raise IndexError(index)


def test_type_error_inside_extraction_is_renamed_and_keeps_its_cause():
    cause = KeyError("inner")
    error = TypeError("no length")
    error.__cause__ = cause
    with pytest.raises(TypeError) as raised:
        extract("text_list", LengthFails(error))
    assert str(raised.value) == "argument 'value': no length"
    assert raised.value.__cause__ is cause


def test_other_errors_inside_extraction_pass_unchanged():
    error = ValueError("no length")
    with pytest.raises(ValueError) as raised:
        extract("text_list", LengthFails(error))
    assert raised.value is error
