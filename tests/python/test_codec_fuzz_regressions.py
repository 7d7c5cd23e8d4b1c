"""Faults that fuzzing the codec found (test_codec_fuzz.py), each pinned by the smallest input
that showed it."""

import collections.abc

import pytest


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
