"""Writing documents to Python objects: key order, presence rules and round trips."""

import re

import pytest

CHECKSUM = "0123456789abcdef0123456789abcdef"

FULL_UNIT = {
    "cloudStatus": {
        "dataMigration": {"details": {"rows": 3}, "status": "pending"},
        "deployment": {"deployedTo": "prod", "details": {}, "status": "completed",
                       "updatedAt": "2024-05-06T07:08:09.250Z"},
        "testing": {"details": {}},
        "custom": {"nested": [1, -1, 2.0, None]},
    },
    "codeStatus": {
        "aiVerification": {"convertedChecksum": CHECKSUM, "status": "inProgress"},
        "assessment": {"containsCommit": False},
        "conversion": {"converterVersion": "1.2", "updatedAt": "2024-05-06T07:08:09.000007Z"},
        "registration": {"extractorVersion": "9", "sourceId": "s"},
        "resync": {},
        "stabilization": {"convertedChecksum": CHECKSUM, "updatedAt": "2024-05-06T07:08:09Z"},
        "alpha": "a",
    },
    "dependencies": {"dependsOn": [{"id": "d", "isMissing": True, "relationTypes": ["calls"]}],
                     "hasTransitiveMissingDependencies": True, "requiredBy": ["r"]},
    "extensions": {"a": {"b": [1, 2]}, "big": 2**64 - 1},
    "files": {"artifacts": {"path": "out"}, "converted": {"path": "c.sql"},
              "snapshot": {}, "source": {"checksum": CHECKSUM, "path": "s.sql"}},
    "id": "unit-1",
    "inScope": False,
    "isMissing": True,
    "issues": [],
    "kind": "etl",
    "parts": [{"cloudStatus": {"testing": {"details": {}}, "x": 1}, "id": "p", "issues": [{"count": 2}],
               "target": {"format": "dbt"}}],
    "planning": {"generatedBy": "g", "topologicalRank": -1, "wave": 0},
    "schemaVersion": 1,
    "scriptBindings": [{"kind": "file", "name": "IN"}],
    "scriptMetadata": {"IO": [{"direction": "read", "format": "delimited",
                               "formatOptions": {"headerRow": True, "projection": "columnar"},
                               "path": {"kind": "literal", "source": "a", "target": "b"},
                               "reachability": "conditional", "guard": "x > 1"}]},
    "signature": {"columns": [{"name": "ID", "nullable": False, "isPrimaryKey": True}],
                  "parameters": {"arguments": [{"direction": "inout", "required": True}],
                                 "returns": [{"type": "INT"}]}},
    "source": {"format": "bteq", "objectType": "table", "platform": "teradata", "name": "T"},
    "target": {"format": "quillmoreSQL", "objectType": "view"},
    "updatedAt": "2024-05-06T07:08:09.000000005Z",
}


@pytest.fixture
def read(probes):
    return probes._probe_read


def keys_in_order(value):
    """Every dict's keys, depth first, so that order is compared at every level."""
    if isinstance(value, dict):
        return [(k, keys_in_order(v)) for k, v in value.items()]
    if isinstance(value, list):
        return [keys_in_order(v) for v in value]
    return None


def test_full_unit_round_trips_with_named_keys_first(read):
    written = read("CodeUnit", FULL_UNIT)
    assert written == FULL_UNIT
    assert list(written["codeStatus"])[-1] == "alpha"
    assert list(written["cloudStatus"]) == ["dataMigration", "deployment", "testing", "custom"]
    # Written output reads back to the same record.
    again = read("CodeUnit", written)
    assert keys_in_order(again) == keys_in_order(written)
    assert again == written


def test_keys_are_written_in_byte_order_at_every_depth(read):
    written = read("CodeUnit", {"target": {"schema": "s", "name": "n"},
                                "extensions": {"b": {"y": 1, "x": 2}, "a": 1}, "id": "i"})
    assert keys_in_order(written) == [
        ("extensions", [("a", None), ("b", [("x", None), ("y", None)])]),
        ("id", None), ("inScope", None), ("isMissing", None), ("schemaVersion", None),
        ("target", [("name", None), ("schema", None)]),
    ]


@pytest.mark.parametrize(
    "record, value, expected",
    [
        ("Dependencies", {}, {"dependsOn": [], "hasTransitiveMissingDependencies": False,
                              "requiredBy": []}),
        ("ScriptMetadata", {}, {"IO": []}),
        ("Parameters", {}, {"arguments": [], "returns": []}),
        ("Planning", {}, {}),
        ("ResyncStatus", {"status": "completed"}, {"status": "completed"}),
        ("CodeUnit", {"issues": []}, {"extensions": {}, "inScope": True, "isMissing": False,
                                      "issues": [], "schemaVersion": 1}),
    ],
)
def test_presence_rules(read, record, value, expected):
    written = read(record, value)
    assert written == expected
    assert list(written) == list(expected)


def test_every_record_reads_back_what_it_writes(read, probes):
    for record in probes._record_names():
        written = read(record, {})
        assert read(record, written) == written, record


def test_every_enumeration_reads_back_each_of_its_texts(read, probes):
    for enum in probes._enum_names():
        with pytest.raises(ValueError) as raised:
            read(enum, "?")
        texts = re.findall(r"`([^`]*)`", str(raised.value))[1:]
        assert texts, enum
        for text in texts:
            assert read(enum, text) == text, enum


@pytest.mark.parametrize(
    "given, written",
    [
        ("2024-01-02T03:04:05Z", "2024-01-02T03:04:05Z"),
        ("2024-01-02T03:04:05.25Z", "2024-01-02T03:04:05.250Z"),
        ("2024-01-02T03:04:05.000007Z", "2024-01-02T03:04:05.000007Z"),
        ("2024-01-02T03:04:05.000000005Z", "2024-01-02T03:04:05.000000005Z"),
        ("2024-01-02t03:04:05.1-01:30", "2024-01-02T04:34:05.100Z"),
    ],
)
def test_timestamps_are_written_in_utc(read, given, written):
    assert read("CodeUnit", {"updatedAt": given})["updatedAt"] == written


def test_free_form_numbers_keep_their_kind(read):
    written = read("CodeUnit", {"extensions": {"u": 2**64 - 1, "n": -1, "f": 2.0, "z": None,
                                               "o": {}, "l": []}})["extensions"]
    assert written == {"f": 2.0, "l": [], "n": -1, "o": {}, "u": 2**64 - 1, "z": None}
    assert type(written["f"]) is float
