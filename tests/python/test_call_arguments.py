import collections
import dataclasses

import pytest


@pytest.fixture
def read(probes):
    return lambda kind, value: probes._probe_argument(kind, value)


NO_OPTIONS = {"checksum_mode": None}


class OrderedMapping(collections.abc.Mapping):
    """A mapping whose key list may repeat a key."""

    def __init__(self, pairs):
        self.pairs = pairs

    def __getitem__(self, key):
        return dict(self.pairs)[key]

    def __iter__(self):
        return iter(k for k, _ in self.pairs)

    def __len__(self):
        return len(self.pairs)

    def keys(self):
        return [k for k, _ in self.pairs]

    def values(self):
        return [v for _, v in self.pairs]


@dataclasses.dataclass
class WriteOpts:
    checksum_mode: str


@pytest.mark.parametrize("value, expected", [
    ({}, NO_OPTIONS),
    ({"checksum_mode": None}, NO_OPTIONS),
    ({"checksum_mode": "all", "checksumMode": object()}, {"checksum_mode": "all"}),
    ({"checksum_mode": "ALL"}, {"checksum_mode": "ALL"}),  # parsed later, by the engine
    (WriteOpts("source"), {"checksum_mode": "source"}),
])
def test_write_options(read, value, expected):
    assert read("write_options", value) == expected


FIND_DEFAULTS = {"filter": None, "fields": None, "include_dependencies": False, "bindings": None}


@pytest.mark.parametrize("value, changed", [
    ({}, {}),
    ({"filter": None, "fields": None, "include_dependencies": None, "bindings": None}, {}),
    ({"filter": "id = 'a'"}, {"filter": "id = 'a'"}),
    ({"include_dependencies": "no"}, {"include_dependencies": True}),
    ({"include_dependencies": 0}, {}),
    ({"fields": "id"}, {"fields": ["i", "d"]}),
    ({"fields": {"id"}}, {"fields": ["id"]}),
    ({"fields": ("a.b", "c")}, {"fields": ["a.b", "c"]}),
    ({"bindings": {"b": "2", "a": "1"}}, {"bindings": {"a": "1", "b": "2"}}),
    ({"bindings": OrderedMapping([("a", "1"), ("a", "2")])}, {"bindings": {"a": "2"}}),
])
def test_find_options(read, value, changed):
    assert read("find_options", value) == {**FIND_DEFAULTS, **changed}


@pytest.mark.parametrize("kind, value, text", [
    ("write_options", {"checksum_mode": 5},
     "unexpected type: 'int' object is not an instance of 'str'"),
    ("write_options", {1: "x"}, "dict keys must have type str"),
    ("write_options", ["checksum_mode"],
     "unexpected type: 'list' object is not an instance of 'Mapping'"),
    ("write_options", OrderedMapping([("checksum_mode", "all"), ("checksum_mode", "none")]),
     "duplicate field `checksum_mode`"),
    ("find_options", {"bindings": {"a": None}},
     "unexpected type: 'None' is not an instance of 'str'"),
    ("find_options", {"bindings": {1: "x"}},
     "unexpected type: 'int' object is not an instance of 'str'"),
    ("find_options", {"fields": (x for x in ["id"])},
     "unexpected type: 'generator' object is not an instance of 'Sequence'"),
    ("find_options", {"fields": ["id", 3]},
     "unexpected type: 'int' object is not an instance of 'str'"),
    ("provided", [{}], "missing field `direction`"),
    ("provided", [{"path": {}}], "missing field `direction`"),
    ("provided", [{"direction": "read"}], "missing field `path`"),
    ("provided", [{"direction": None, "path": {}}], "expected either a str or dict for enum"),
    ("provided", [{"direction": "read", "path": None}],
     "unexpected type: 'None' is not an instance of 'Mapping'"),
    ("provided", [{"direction": "read", "path": {}}, {"direction": "up", "path": {}}],
     "unknown variant `up`, expected `read` or `write`"),
    ("provided", [{1: "read"}], "dict keys must have type str"),
    ("updates", None, "unexpected type: 'None' is not an instance of 'Mapping'"),
    ("updates", {1: 2}, "unexpected type: 'int' object is not an instance of 'str'"),
    ("updates", {"a": b"x"}, None),
    ("update_batch", [("id",)], "expected sequence of length 2, got 1"),
    ("update_batch", [["id", {}, {}]], "expected sequence of length 2, got 3"),
    ("update_batch", ["ab"], "unexpected type: 'str' object is not an instance of 'Mapping'"),
    ("update_batch", [{"id", "x"}], "unexpected type: 'set' object is not an instance of 'Sequence'"),
    ("update_batch", [(1, {})], "unexpected type: 'int' object is not an instance of 'str'"),
    ("update_batch", None, "unexpected type: 'None' is not an instance of 'Sequence'"),
])
def test_reading_failures(read, kind, value, text):
    with pytest.raises(ValueError) as raised:
        read(kind, value)
    if text is not None:
        assert str(raised.value) == text


def test_provided_references_keep_order_and_ignore_extra_keys(read):
    provided = (
        {"direction": "write", "path": {"kind": "binding", "name": "OUT", "other": 1}, "x": 1},
        {"direction": "read", "path": {"kind": "literal", "source": "/in.csv"}},
    )
    assert read("provided", provided) == [
        ("write", {"kind": "binding", "name": "OUT"}),
        ("read", {"kind": "literal", "source": "/in.csv"}),
    ]


def test_updates_are_sorted_by_path(read):
    updates = {"source.name": "X", "b": 1, "source": {"name": "Y"}, "a": [None, 2.5]}
    assert read("updates", updates) == [
        ("a", [None, 2.5]),
        ("b", 1),
        ("source", {"name": "Y"}),
        ("source.name", "X"),
    ]


def test_update_batch_keeps_item_order(read):
    batch = [("u2", {}), ["u1", {"b": 1, "a": 2}], ("u2", {"c": True})]
    assert read("update_batch", batch) == [
        ("u2", []),
        ("u1", [("a", 2), ("b", 1)]),
        ("u2", [("c", True)]),
    ]
    assert read("update_batch", []) == []
