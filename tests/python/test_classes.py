import weakref

import pytest

from quillmore_code_unit_registry import CodeUnitRegistry, VemoLogger

CLASSES = [
    (CodeUnitRegistry, "Python wrapper for CodeUnitRegistry"),
    (VemoLogger, "Python wrapper for the unified VEMO logger."),
]
NAMES = {CodeUnitRegistry: "CodeUnitRegistry", VemoLogger: "VemoLogger"}


@pytest.mark.parametrize("cls, doc", CLASSES)
def test_class_object(cls, doc):
    assert cls.__name__ == cls.__qualname__ == NAMES[cls]
    assert cls.__module__ == "_native"
    assert cls.__doc__ == doc
    assert cls.__bases__ == (object,)


@pytest.mark.parametrize("cls, doc", CLASSES)
@pytest.mark.parametrize("args, kwargs", [((), {}), (("x",), {"path": "y"})])
def test_calling_the_class_is_refused(cls, doc, args, kwargs):
    with pytest.raises(TypeError) as raised:
        cls(*args, **kwargs)
    assert str(raised.value) == f"cannot create '_native.{NAMES[cls]}' instances"


@pytest.mark.parametrize("cls, doc", CLASSES)
def test_class_cannot_be_subclassed(cls, doc):
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


def test_instance_has_no_dictionary_and_no_weak_references(root):
    registry = CodeUnitRegistry.init(root)
    with pytest.raises(AttributeError):
        registry.extra = 1
    assert not hasattr(registry, "__dict__")
    with pytest.raises(TypeError):
        weakref.ref(registry)
