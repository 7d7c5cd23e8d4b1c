import pytest

from quillmore_code_unit_registry import generate_id


def raise_fault(probes):
    with pytest.raises(BaseException) as raised:
        probes._probe_fault()
    return raised.value


def test_fault_inside_a_call_surfaces_as_the_panic_exception(probes):
    fault = raise_fault(probes)
    assert not isinstance(fault, Exception)
    assert type(fault).__module__ == "vemo_state"
    assert type(fault).__name__ == "InternalFault"
    assert str(fault) == "deliberate fault inside a call"


def test_interpreter_stays_usable_after_a_fault(probes):
    first = raise_fault(probes)
    assert len(generate_id()) == 36
    assert type(raise_fault(probes)) is type(first)
