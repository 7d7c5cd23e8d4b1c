"""Faults that fuzzing the codec found (test_codec_fuzz.py), each pinned by the smallest input
that showed it."""

import collections.abc
import sys

import pytest

import quillmore_code_unit_registry as qcur


class ClaimsHugeLength(collections.abc.Sequence):
    """A sequence whose len() promises more elements than memory could hold."""

    def __len__(self):
        return 2**40

    def __getitem__(self, index):
        raise IndexError(index)


@pytest.mark.parametrize("call", [
    pytest.param(lambda native, probes, seq: probes._probe_read("json", seq), id="free-form"),
    pytest.param(lambda native, probes, seq: probes._probe_read("CodeUnit", {"issues": seq}),
                 id="list"),
    pytest.param(lambda native, probes, seq: probes._probe_read("CloudStatus", {"kept": seq}),
                 id="kept-entry"),
    pytest.param(lambda native, probes, seq: probes._probe_argument("find_options",
                                                                    {"fields": seq}),
                 id="find-fields"),
    pytest.param(lambda native, probes, seq: probes._probe_argument("update_batch", seq),
                 id="batch"),
    pytest.param(lambda native, probes, seq: native.validate_script_io({"kind": "script"}, seq),
                 id="provided"),
])
def test_a_claimed_length_is_not_reserved(native, probes, call):
    # Reserving 2**40 elements up front ended the call with an internal fault (std::bad_alloc).
    with pytest.raises(ValueError) as raised:
        call(native, probes, ClaimsHugeLength())
    assert str(raised.value) == "IndexError: 0"


def test_an_extracted_list_of_texts_does_not_reserve_a_claimed_length(probes):
    with pytest.raises(IndexError):
        probes._probe_extract("text_list", ClaimsHugeLength())


def claiming(base, items, length):
    """An instance of a subclass of `base` holding `items` whose len() says `length`."""

    class Claims(base):
        def __len__(self):
            return length

    return Claims(items)


# Each way a list of the caller's reaches a reader: (name, the call on a sequence, what the
# sequence holds). A str is read as the list of its characters where texts are expected.
SEQUENCE_ENTRIES = [
    ("validate_bindings",
     lambda reg, seq: qcur.validate_bindings({"kind": "script", "scriptBindings": seq}, {}),
     [{"name": "A"}]),
    ("create_batch", lambda reg, seq: reg.create_batch(seq), [{"kind": "script"}]),
    ("upsert_batch", lambda reg, seq: reg.upsert_batch(seq), [{"kind": "script"}]),
    ("update_batch", lambda reg, seq: reg.update_batch(seq), [("a", {})]),
    ("provided", lambda reg, seq: qcur.validate_script_io({"kind": "script"}, seq),
     [{"direction": "read", "path": {"kind": "literal", "value": "x"}}]),
    ("fields", lambda reg, seq: reg.find_all({"fields": seq}), ["id"]),
    ("include", lambda reg, seq: reg.get_by_id("a", seq), ["id"]),
]
CLAIMING_CASES = [
    pytest.param(call, base, base(items) if base is not str else "".join(items),
                 id=f"{name}-{base.__name__}")
    for name, call, items in SEQUENCE_ENTRIES for base in (list, tuple, str)
    if base is not str or name == "fields"
]


def outcome(call):
    try:
        call()
    except BaseException as error:  # noqa: BLE001 - the kind of exception is what is compared
        return type(error), str(error)
    return None


@pytest.mark.parametrize("claimed", [sys.maxsize, 10**9], ids=["maxsize", "1e9"])
@pytest.mark.parametrize("call, base, items", CLAIMING_CASES)
def test_a_subclass_claiming_a_huge_length_fails_as_one_claiming_one_more(
        root, call, base, items, claimed):
    # A list, tuple or str subclass whose __len__ lies made the reader reserve that many
    # elements: the panic exception (vector::reserve, std::bad_alloc) after reserving gigabytes.
    reg = qcur.CodeUnitRegistry.init(root)
    short = outcome(lambda: call(reg, claiming(base, items, len(items) + 1)))
    lying = outcome(lambda: call(reg, claiming(base, items, claimed)))
    assert short is not None and short[0] in (ValueError, IndexError)
    assert "index out of range" in short[1]
    assert lying == short
    assert reg.find_all() == []


class Disagreeing(collections.abc.Mapping):
    """A mapping whose len(), keys() and values() each tell their own story."""

    def __init__(self, length, keys, values):
        self._length, self._keys, self._values = length, keys, values

    def __len__(self):
        return self._length

    def keys(self):
        return list(self._keys)

    def values(self):
        return list(self._values)

    def __getitem__(self, key):
        return dict(zip(self._keys, self._values))[key]

    def __iter__(self):
        return iter(self._keys)


MISMATCH = "mapping length mismatch: len() is {}, but keys() gives {} and values() gives {}"


@pytest.mark.parametrize("mapping, expected", [
    pytest.param(Disagreeing(2, ["id", "kind"], ["a"]), MISMATCH.format(2, 2, 1),
                 id="values-short"),
    pytest.param(Disagreeing(2, ["id"], ["a", "script"]), MISMATCH.format(2, 1, 2),
                 id="keys-short"),
    pytest.param(Disagreeing(3, ["id", "kind"], ["a", "script"]), MISMATCH.format(3, 2, 2),
                 id="len-long"),
    pytest.param(Disagreeing(sys.maxsize, ["id"], ["a"]), MISMATCH.format(sys.maxsize, 1, 1),
                 id="len-huge"),
    # The pairs are counted by len(): those it counts are all there.
    pytest.param(Disagreeing(1, ["id", "kind"], ["a", "script"]), {"id": "a"}, id="len-short"),
])
def test_a_mapping_is_read_pair_by_pair_as_its_len_counts(probes, mapping, expected):
    # Read up to the shortest of the three, a mapping silently lost its `kind`.
    if isinstance(expected, str):
        with pytest.raises(ValueError) as raised:
            probes._probe_read("CodeUnit", mapping)
        assert str(raised.value) == expected
    else:
        read = probes._probe_read("CodeUnit", mapping)
        assert {key: read[key] for key in expected} == expected
        assert "kind" not in read


@pytest.mark.parametrize("call", [
    pytest.param(lambda probes, m: probes._probe_read("json", {"x": m}), id="free-form"),
    pytest.param(lambda probes, m: probes._probe_argument("find_options", m), id="options"),
    pytest.param(lambda probes, m: probes._probe_read("CodeStatus", m), id="kept-entries"),
])
def test_every_mapping_reader_refuses_a_pair_that_cannot_be_read(probes, call):
    with pytest.raises(ValueError) as raised:
        call(probes, Disagreeing(2, ["filter", "fields"], [None]))
    assert str(raised.value) == MISMATCH.format(2, 2, 1)
