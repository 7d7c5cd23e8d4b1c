"""Reading documents from Python objects: rules, defaults and the exact error texts."""

import collections.abc
import dataclasses
import inspect
import sys
import typing

import pytest

CHECKSUM = "0123456789abcdef0123456789abcdef"
CHECKSUM_MISMATCH = 'doesn\'t match pattern "^[a-f0-9]{32}$"'
DEFAULTS = {"extensions": {}, "inScope": True, "isMissing": False, "schemaVersion": 1}


def unit(**fields):
    """A written unit: the defaulted keys and `fields`, in byte order as they are written."""
    return dict(sorted({**DEFAULTS, **fields}.items()))


@pytest.fixture
def read(probes):
    return probes._probe_read


class Pairs(collections.abc.Mapping):
    """A mapping of the caller's own whose keys() may yield a key twice."""

    def __init__(self, *pairs):
        self._pairs = pairs

    def __getitem__(self, key):
        return dict(self._pairs)[key]

    def __iter__(self):
        return iter(k for k, _ in self._pairs)

    def __len__(self):
        return len(self._pairs)

    def keys(self):
        return [k for k, _ in self._pairs]

    def values(self):
        return [v for _, v in self._pairs]


@dataclasses.dataclass
class Unit:
    id: str
    kind: str


@pytest.mark.parametrize(
    "record, value, expected",
    [
        ("CodeUnit", {}, DEFAULTS),
        ("CodeUnit", {"inScope": None, "isMissing": []}, unit(inScope=False)),
        ("CodeUnit", {"inScope": "no", "schemaVersion": True}, DEFAULTS),
        ("CodeUnit", {"schemaVersion": -5}, unit(schemaVersion=-5)),
        ("CodeUnit", {"Id": "x", "unknown": object()}, DEFAULTS),
        ("CodeUnit", {"issues": None, "parts": [], "id": None}, unit(parts=[])),
        ("CodeUnit", {"issues": ({"code": "E1"},)}, unit(issues=[{"code": "E1"}])),
        ("CodeUnit", Unit("u1", "script"), unit(id="u1", kind="script")),
        ("CodeUnit", {"updatedAt": "2024-01-02T03:04:05+02:00"},
         unit(updatedAt="2024-01-02T01:04:05Z")),
        ("Dependencies", {}, {"dependsOn": [], "hasTransitiveMissingDependencies": False,
                              "requiredBy": []}),
        ("Dependencies", {"requiredBy": "ab", "hasTransitiveMissingDependencies": "no"},
         {"dependsOn": [], "hasTransitiveMissingDependencies": True, "requiredBy": ["a", "b"]}),
        ("Dependencies", {"requiredBy": "", "dependsOn": [{}]},
         {"dependsOn": [{"relationTypes": []}], "hasTransitiveMissingDependencies": False,
          "requiredBy": []}),
        ("Dependency", {"isMissing": None, "id": "x"}, {"id": "x", "relationTypes": []}),
        ("Dependency", {"isMissing": "false"}, {"isMissing": True, "relationTypes": []}),
        ("Files", {"source": None, "converted": {}}, {"converted": {}}),
        ("FileEntry", {"checksum": CHECKSUM, "Path": 1}, {"checksum": CHECKSUM}),
        ("Planning", {"topologicalRank": -1, "wave": True}, {"topologicalRank": -1, "wave": 1}),
        ("TargetMetadata", {"package": 5, "platform": object(), "name": "T"}, {"name": "T"}),
        ("Issue", {"severity": {"high": [1, 2]}}, {"severity": "high"}),
        ("ColumnDef", {}, {"nullable": True}),
        ("ColumnDef", {"nullable": None, "isPrimaryKey": None}, {"nullable": False}),
        ("ParameterDef", {"required": 1}, {"required": True}),
        ("Signature", {"parameters": {}}, {"columns": [], "parameters": {"arguments": [],
                                                                       "returns": []}}),
        ("Part", {}, {"issues": []}),
        ("PartTarget", {"objectType": "anything", "modelName": "m", "format": "python"},
         {"format": "python", "modelName": "m", "objectType": "anything"}),
        ("ScriptMetadata", {"io": [1]}, {"IO": []}),
        ("ScriptMetadata", {"IO": ""}, {"IO": []}),
        ("ScriptBinding", {}, {"kind": "string"}),
        ("ScriptIoFormatOptions", {"headerRow": "false", "other": 1}, {"headerRow": True}),
        ("ScriptIoEntry", {"reachability": "always", "guard": "x", "ordinal": 3,
                           "path": {"kind": "binding", "value": 1}},
         {"guard": "x", "ordinal": 3, "path": {"kind": "binding"}, "reachability": "always"}),
        ("TestingStatus", {}, {"details": {}}),
        ("DeploymentStatus", {"status": {"failed": None}}, {"details": {}, "status": "failed"}),
        ("AssessmentStatus", {"containsCommit": "false"}, {"containsCommit": True}),
        ("AssessmentStatus", {"containsCommit": 0}, {"containsCommit": False}),
        ("AiVerificationStatus", {}, {}),
        ("CloudStatus", {"testing": None}, {}),
        ("CloudStatus", {"testing": {}}, {"testing": {"details": {}}}),
    ],
)
def test_reads_record_with_defaults(read, record, value, expected):
    result = read(record, value)
    assert result == expected
    assert list(result) == list(expected)


@pytest.mark.parametrize(
    "record, value, message",
    [
        ("CodeUnit", [], "unexpected type: 'list' object is not an instance of 'Mapping'"),
        ("CodeUnit", "x", "unexpected type: 'str' object is not an instance of 'Mapping'"),
        ("CodeUnit", None, "unexpected type: 'None' is not an instance of 'Mapping'"),
        ("CodeUnit", {1: "x"}, "dict keys must have type str"),
        ("CodeUnit", {"id": 5}, "unexpected type: 'int' object is not an instance of 'str'"),
        ("CodeUnit", {"issues": {}}, "unexpected type: 'dict' object is not an instance of 'Sequence'"),
        ("CodeUnit", {"issues": "ab"}, "unexpected type: 'str' object is not an instance of 'Mapping'"),
        ("CodeUnit", {"issues": (i for i in [])},
         "unexpected type: 'generator' object is not an instance of 'Sequence'"),
        ("CodeUnit", {"extensions": None}, "unexpected type: 'None' is not an instance of 'Mapping'"),
        ("CodeUnit", {"extensions": {1: 2}}, "unexpected type: 'int' object is not an instance of 'str'"),
        ("CodeUnit", {"extensions": {"a": 2**64}}, "JSON number out of range"),
        ("CodeUnit", {"extensions": {"a": -(2**127)}}, "JSON number out of range"),
        ("CodeUnit", {"extensions": {"a": b"x"}}, "invalid type: byte array, expected any valid JSON value"),
        ("CodeUnit", {"extensions": {"a": bytearray(b"x")}},
         "unexpected type: 'bytearray' object is not an instance of 'bytes'"),
        ("CodeUnit", {"extensions": {"a": object()}}, "unsupported type object"),
        ("CodeUnit", {"updatedAt": "2024-01-02"}, "premature end of input"),
        ("CodeUnit", {"updatedAt": "2024-01-02T03:04:05Zx"}, "trailing input"),
        ("CodeUnit", {"updatedAt": 5}, "unexpected type: 'int' object is not an instance of 'str'"),
        ("CodeUnit", {"kind": "Script"},
         "unknown variant `Script`, expected one of `databaseObject`, `script`, `etl`, "
         "`parameterizedReference`"),
        ("CodeUnit", {"wave": 1, "files": {"converted": {"checksum": CHECKSUM.upper()}}},
         CHECKSUM_MISMATCH),
        ("CodeUnit", {"id": 1, "kind": 2}, "unexpected type: 'int' object is not an instance of 'str'"),
        ("CodeUnit", {"kind": 2, "id": 1}, "expected either a str or dict for enum"),
        ("FileEntry", {"checksum": CHECKSUM[:31]}, CHECKSUM_MISMATCH),
        ("FileEntry", {"checksum": " " + CHECKSUM}, CHECKSUM_MISMATCH),
        ("FileEntry", {"checksum": 1}, "unexpected type: 'int' object is not an instance of 'str'"),
        ("Dependencies", {"dependsOn": None}, "unexpected type: 'None' is not an instance of 'Sequence'"),
        ("Dependencies", {"dependsOn": [None]}, "unexpected type: 'None' is not an instance of 'Mapping'"),
        ("Dependencies", {"requiredBy": ["a", 1]}, "unexpected type: 'int' object is not an instance of 'str'"),
        ("Planning", {"wave": "x", "generatedBy": 1},
         "TypeError: 'str' object cannot be interpreted as an integer"),
        ("Issue", {"severity": "High"},
         "unknown variant `High`, expected one of `low`, `medium`, `high`, `critical`"),
        ("Issue", {"severity": 3}, "expected either a str or dict for enum"),
        ("Issue", {"severity": ""}, "unknown variant ``, expected one of `low`, `medium`, `high`, `critical`"),
        ("Signature", {"columns": None}, "unexpected type: 'None' is not an instance of 'Sequence'"),
        ("Signature", {"columns": [{}, {}, []]}, "unexpected type: 'list' object is not an instance of 'Mapping'"),
        ("ReturnDef", {"name": 5}, "unexpected type: 'int' object is not an instance of 'str'"),
        ("PartTarget", {"format": "sql"},
         "unknown variant `sql`, expected one of `dbt`, `java`, `javascriptInQuillmoreSQL`, "
         "`python`, `scala`, `quillmoreSQL`, `quillmoreScripting`"),
        ("ScriptMetadata", {"IO": None}, "unexpected type: 'None' is not an instance of 'Sequence'"),
        ("ScriptMetadata", {"IO": [{}, {}, {"format": "csv"}]},
         "unknown variant `csv`, expected one of `text`, `binary`, `delimited`, `structured`, `opaque`"),
        ("ScriptBinding", {"kind": None}, "expected either a str or dict for enum"),
        ("TestingStatus", {"details": None}, "unexpected type: 'None' is not an instance of 'Mapping'"),
        ("TestingStatus", {"details": {"a": b"x"}}, "invalid type: byte array, expected any valid JSON value"),
        ("TestingStatus", {"status": "in_progress"},
         "unknown variant `in_progress`, expected one of `pending`, `inProgress`, `completed`, "
         "`failed`, `excluded`"),
    ],
)
def test_read_errors(read, record, value, message):
    with pytest.raises(ValueError) as raised:
        read(record, value)
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "value, message",
    [
        (2.0, "TypeError: 'float' object cannot be interpreted as an integer"),
        ("2", "TypeError: 'str' object cannot be interpreted as an integer"),
        (None, "TypeError: 'NoneType' object cannot be interpreted as an integer"),
    ],
)
def test_integer_rule_keeps_python_error_text(read, value, message):
    with pytest.raises(ValueError) as raised:
        read("CodeUnit", {"schemaVersion": value})
    assert str(raised.value) == message


def test_integer_overflow_is_the_python_overflow_error(read):
    with pytest.raises(ValueError) as raised:
        read("CodeUnit", {"schemaVersion": 2**63})
    assert str(raised.value).startswith("OverflowError: ")


def test_dataclass_field_missing_from_instance_dict_is_a_key_error(read):
    unit = Unit("u1", "script")
    del unit.__dict__["kind"]
    with pytest.raises(ValueError) as raised:
        read("CodeUnit", unit)
    assert str(raised.value) == "KeyError: 'kind'"


@pytest.mark.parametrize(
    "record, pairs, name",
    [
        ("CodeUnit", [("id", None), ("id", "x")], "id"),
        ("FileEntry", [("path", "a"), ("path", "b")], "path"),
        ("CloudStatus", [("testing", None), ("testing", {})], "testing"),
    ],
)
def test_key_met_twice_is_a_duplicate(read, record, pairs, name):
    with pytest.raises(ValueError) as raised:
        read(record, Pairs(*pairs))
    assert str(raised.value) == f"duplicate field `{name}`"


def test_user_mapping_reads_like_a_dict_and_keeps_last_unknown_key(read):
    assert read("CodeStatus", Pairs(("z", 1), ("z", 2))) == {"z": 2}
    assert read("CodeUnit", Pairs(("id", "x"))) == unit(id="x")


class OwnView(dict):
    """A dict subclass whose keys(), values() and len() tell another story than its storage."""

    def __init__(self, *pairs, **stored):
        super().__init__(**stored)
        self.pairs = pairs

    def keys(self):
        return [k for k, _ in self.pairs]

    def values(self):
        return [v for _, v in self.pairs]

    def __len__(self):
        return len(self.pairs)


@pytest.mark.parametrize("record, value, expected", [
    ("CodeUnit", OwnView(("id", "x"), kind="script"), unit(id="x")),
    ("json", OwnView(("b", 1), a=2), {"b": 1}),
    ("CodeUnit", OwnView(("id", None), ("id", "x")), "duplicate field `id`"),
])
def test_dict_subclass_is_read_through_its_own_methods(read, record, value, expected):
    if isinstance(expected, str):
        with pytest.raises(ValueError) as raised:
            read(record, value)
        assert str(raised.value) == expected
    else:
        assert read(record, value) == expected


def test_raising_method_of_caller_mapping_is_reported(read):
    class Broken(Pairs):
        def keys(self):
            raise RuntimeError("no keys today")

    with pytest.raises(ValueError) as raised:
        read("CodeUnit", Broken())
    assert str(raised.value) == "RuntimeError: no keys today"


def test_surrogate_text_is_the_encoding_error(read):
    with pytest.raises(ValueError) as raised:
        read("CodeUnit", {"id": "\ud800"})
    assert str(raised.value).startswith("UnicodeEncodeError: ")


def test_free_form_values(read):
    value = {"b": 1, "a": [None, True, 2**64 - 1, -(2**63), 1.5, float("nan"), (1,), {2}],
             "c": collections.OrderedDict(z=1)}
    result = read("json", value)
    assert result == {"a": [None, True, 2**64 - 1, -(2**63), 1.5, None, [1], [2]], "b": 1,
                      "c": {"z": 1}}
    assert list(result) == ["a", "b", "c"]
    assert type(result["a"][1]) is bool


class TestStatusSections:
    def test_unknown_keys_go_to_extra_after_the_named_ones(self, read):
        value = {"resync": {"status": "completed"}, "zeta": 1, "alpha": [1, 2.5, None],
                 "Testing": {"status": "bogus"}, "extra": {"a": 1}, "": 0}
        result = read("CodeStatus", value)
        assert list(result) == ["resync", "", "Testing", "alpha", "extra", "zeta"]
        assert result["Testing"] == {"status": "bogus"}
        assert result["extra"] == {"a": 1}

    @pytest.mark.parametrize(
        "value, expected",
        [
            (2**64 - 1, 2**64 - 1),
            (-(2**63), -(2**63)),
            (True, True),
            (float("inf"), None),
            ((1, "a"), [1, "a"]),
            (frozenset([3]), [3]),
            ({"a": 1, b"b": 2}, {"a": 1, "b": 2}),
        ],
    )
    def test_kept_values(self, read, value, expected):
        assert read("CloudStatus", {"k": value}) == {"k": expected}

    @pytest.mark.parametrize(
        "value, message",
        [
            ({"k": 2**64}, "invalid type: integer `18446744073709551616` as u128, expected any value"),
            ({"k": -(2**63) - 1},
             "invalid type: integer `-9223372036854775809` as i128, expected any value"),
            ({"k": b"x"}, "invalid type: byte array, expected any valid JSON value"),
            ({"k": {1: "a"}}, "invalid type: integer `1`, expected a string key"),
            ({"k": {"a": 1, 2: "b"}}, "invalid type: integer `2`, expected a string"),
            ({"k": {"a": 1, None: 2}}, "invalid type: unit value, expected a string"),
            ({"k": {"a": 1, 1.5: 2}}, "invalid type: floating point `1.5`, expected a string"),
            ({"k": {"a": 1, 1e23: 2}},
             "invalid type: floating point `100000000000000000000000.0`, expected a string"),
            ({"k": {"a": 1, (1,): 2}}, "invalid type: sequence, expected a string"),
            ({"k": {b"k": 1}}, "invalid type: byte array, expected a string key"),
            ({"k": {"a": 1, b"\xff": 2}}, "invalid value: byte array, expected a string"),
            ({"foo": b"x", "testing": 5},
             "unexpected type: 'int' object is not an instance of 'Mapping'"),
            ({1: None}, "dict keys must have type str"),
        ],
    )
    def test_section_errors(self, read, value, message):
        with pytest.raises(ValueError) as raised:
            read("CloudStatus", value)
        assert str(raised.value) == message

    def test_stage_record_ignores_unknown_bytes(self, read):
        assert read("TestingStatus", {"foo": b"x"}) == {"details": {}}


class TestEnumerations:
    @pytest.mark.parametrize(
        "value", ["read", {"read": None}, {"read": 0}, {"read": "write"}, {"read": {"x": 1}},
                  Pairs(("read", 1))],
    )
    def test_text_or_one_key_mapping(self, read, value):
        assert read("ScriptIoDirection", value) == "read"

    def test_str_subclass(self, read):
        class Text(str):
            pass

        assert read("Kind", Text("script")) == "script"
        assert read("SourcePlatform", "quillmore") == "quillmore"
        assert read("TargetFormat", "quillmoreSQL") == "quillmoreSQL"

    @pytest.mark.parametrize(
        "record, value, message",
        [
            ("ScriptIoDirection", {}, "expected tagged enum dict to have exactly 1 key"),
            ("ScriptIoDirection", {"read": 1, "write": 2},
             "expected tagged enum dict to have exactly 1 key"),
            ("ScriptIoDirection", {1: None}, "dict keys must have type str"),
            ("ScriptIoDirection", {"READ": None}, "unknown variant `READ`, expected `read` or `write`"),
            ("ScriptIoDirection", " read", "unknown variant ` read`, expected `read` or `write`"),
            ("ScriptIoDirection", "inout", "unknown variant `inout`, expected `read` or `write`"),
            ("ParameterDefDirection", "write",
             "unknown variant `write`, expected one of `in`, `out`, `inout`"),
            ("ScriptIoDirection", 0, "expected either a str or dict for enum"),
            ("ScriptIoDirection", True, "expected either a str or dict for enum"),
            ("ScriptIoDirection", b"read", "expected either a str or dict for enum"),
            ("ScriptIoDirection", ["read"], "expected either a str or dict for enum"),
            ("ScriptIoDirection", None, "expected either a str or dict for enum"),
            ("Kind", Unit("a", "b"), "expected either a str or dict for enum"),
            ("Kind", "table",
             "unknown variant `table`, expected one of `databaseObject`, `script`, `etl`, "
             "`parameterizedReference`"),
        ],
    )
    def test_errors(self, read, record, value, message):
        with pytest.raises(ValueError) as raised:
            read(record, value)
        assert str(raised.value) == message


class TestNesting:
    def test_deep_free_form_value_hits_the_document_limit(self, read):
        deep = []
        for _ in range(300):
            deep = [deep]
        with pytest.raises(ValueError) as raised:
            read("CodeUnit", {"extensions": {"a": deep}})
        assert str(raised.value) == "recursion limit exceeded"

    def test_limit_counts_from_the_document(self, read):
        # The unit, extensions and "a" take three levels of the 256 the file parser accepts.
        def nested(levels):
            value = []
            for _ in range(levels - 1):
                value = [value]
            return value

        assert read("CodeUnit", {"extensions": {"a": nested(254)}})["extensions"]["a"]
        with pytest.raises(ValueError, match="recursion limit exceeded"):
            read("CodeUnit", {"extensions": {"a": nested(255)}})

    def test_interpreter_limit_is_a_read_error(self, read):
        deep = []
        for _ in range(200):
            deep = [deep]
        previous = sys.getrecursionlimit()
        sys.setrecursionlimit(len(inspect.stack()) + 60)
        try:
            with pytest.raises(ValueError) as raised:
                read("json", deep)
        finally:
            sys.setrecursionlimit(previous)
        # Interpreters that count C calls apart from Python frames reach the document limit.
        assert str(raised.value) in (
            "RecursionError: maximum recursion depth exceeded while reading a document",
            "recursion limit exceeded",
        )

    @pytest.mark.parametrize("section", ["extensions", "codeStatus"])
    def test_cyclic_value_fails_cleanly(self, read, section):
        cycle = {}
        cycle["self"] = cycle
        with pytest.raises(ValueError):
            read("CodeUnit", {section: {"k": cycle}})


@dataclasses.dataclass
class UnitWithPseudoFields:
    id: str
    kind: str
    registry: typing.ClassVar[str] = "shared"
    seed: dataclasses.InitVar[int] = 0

    def __post_init__(self, seed):
        self.checked = seed


@pytest.mark.parametrize("record, expected", [
    ("CodeUnit", unit(id="u1", kind="script")),
    ("json", {"id": "u1", "kind": "script"}),
])
def test_dataclass_pseudo_fields_are_no_keys(read, record, expected):
    assert read(record, UnitWithPseudoFields("u1", "script", seed=3)) == expected
