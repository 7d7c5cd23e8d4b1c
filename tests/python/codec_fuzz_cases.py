"""Fuzz cases of the Python codec, run by test_codec_fuzz.py in a child process per target.

Every public reader of Python objects gets arbitrary nested objects: dicts, lists, tuples, sets,
texts with surrogates and NUL, huge ints, NaN and infinities, bytes, Mapping and Sequence
classes of the caller's own, dataclass instances, and valid documents with a few parts
replaced by such values; the target `hostile` adds objects whose methods raise, whose length
lies, or which change while they are read. Each call must return, or raise ValueError,
TypeError or VemoError with a message; any other exception, and above all a crash, is a fault.

Budget and replay (the defaults are what CI runs):
  VEMO_FUZZ_ITERATIONS  examples per target (default 150)
  VEMO_FUZZ_SEED        a seed of your own instead of the fixed derandomized one
  VEMO_FUZZ_HANG_SECONDS  one call still running after this long ends the child as a hang,
                        with a traceback of every thread (default 60)
Run one target by hand, once scripts/test_python.sh has built the probe module (native_probes.py):
  python tests/python/codec_fuzz_cases.py read
"""

import collections
import collections.abc
import copy
import dataclasses
import decimal
import faulthandler
import fractions
import keyword
import os
import sys

from hypothesis import HealthCheck, given, seed, settings
from hypothesis import strategies as st

import native_probes
import quillmore_code_unit_registry as qcur
import test_codec_read

native = qcur._native
probes = native_probes.load()
# What a call may raise. Subclasses pass too: the binding layer lets the encoding error of a
# str holding a lone surrogate pass unchanged. A decoding error never may: it would stand for a
# message that is no UTF-8.
ALLOWED = (ValueError, TypeError, qcur.VemoError)
NEVER = (UnicodeDecodeError,)

# ---------------------------------------------------------------------------------------------
# Vocabulary: names and texts the readers know, so that random values land on real fields.

FIELD_NAMES = [
    "IO", "aiVerification", "arguments", "artifacts", "assessment", "canonicalName", "checksum",
    "cloudStatus", "code", "codeStatus", "columns", "containsCommit", "conversion", "converted",
    "convertedChecksum", "converterVersion", "count", "dataMigration", "dataValidation",
    "database", "defaultValue", "dependencies", "dependsOn", "deployedTo", "deployment",
    "details", "direction", "encoding", "escape", "extensions", "extractorVersion", "files",
    "format", "formatNative", "formatOptions", "generatedBy", "guard",
    "hasTransitiveMissingDependencies", "headerRow", "id", "inScope", "isCaseSpecific",
    "isCursor", "isMissing", "isPrimaryKey", "issues", "kind", "modelName", "name", "nullable",
    "objectType", "ordinal", "package", "parameters", "partType", "parts", "path", "planning",
    "platform", "projection", "quote", "reachability", "recordDelimiter", "registration",
    "relationTypes", "required", "requiredBy", "resync", "returns", "schema", "schemaVersion",
    "scriptBindings", "scriptMetadata", "separator", "severity", "signature", "snapshot",
    "source", "sourceId", "specVersion", "stabilization", "status", "target", "targetName",
    "targetType", "testing", "topologicalRank", "type", "updatedAt", "value", "wave",
    # the keys of the options, provided references and updates
    "checksum_mode", "filter", "fields", "include_dependencies", "bindings",
    "codeStatus.conversion.status", "planning.wave", "extensions.a.b", "", "id.", ".",
]
TEXTS = [
    "script", "databaseObject", "etl", "table", "view", "read", "write", "binding", "literal",
    "completed", "failed", "inProgress", "high", "string", "file", "in", "inout", "delimited",
    "always", "columnar", "python", "quillmore", "full", "metadata", "none",
    "2024-01-02T03:04:05Z", "2024-02-30T00:00:00Z", "9999-12-31T23:59:60.999999999+23:59",
    "2024-01-02t03:04:05.1234567891z", "0123456789abcdef0123456789abcdef",
    "0123456789ABCDEF0123456789ABCDEF", "kind = 'script'", "((", "",
]
HUGE_INTS = [2**63 - 1, 2**63, 2**64 - 1, 2**64, -(2**63), -(2**63) - 1, 2**127, -(2**127),
             -(2**127) - 1, 2**128 - 1, 2**128, 10**100, -(10**100)]
RECORDS = [*probes._record_names(), *probes._enum_names(), "json"]
ARGUMENTS = ["write_options", "find_options", "provided", "updates", "update_batch"]
EXTRACTIONS = ["text", "optional_text", "text_list", "text_map"]

# ---------------------------------------------------------------------------------------------
# Classes of the caller's own, all well-behaved.


class UserMapping(collections.abc.Mapping):
    def __init__(self, items):
        self._items = dict(items)

    def __getitem__(self, key):
        return self._items[key]

    def __iter__(self):
        return iter(self._items)

    def __len__(self):
        return len(self._items)

    def __repr__(self):
        return f"UserMapping({self._items!r})"


class Pairs(test_codec_read.Pairs):
    """The mapping whose keys() may name a key twice, from a list of (key, value) pairs."""

    def __init__(self, pairs):
        super().__init__(*pairs)

    def __repr__(self):
        return f"Pairs({list(self._pairs)!r})"


class UserSequence(collections.abc.Sequence):
    def __init__(self, items):
        self._items = list(items)

    def __getitem__(self, index):
        return self._items[index]

    def __len__(self):
        return len(self._items)

    def __repr__(self):
        return f"UserSequence({self._items!r})"


class DictSub(dict):
    pass


class ListSub(list):
    pass


class StrSub(str):
    pass


class IntSub(int):
    pass


class FloatSub(float):
    pass


class IntLike:
    """Not an int, but usable as one through __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value

    def __repr__(self):
        return f"IntLike({self.value!r})"


_dataclasses = {}


def usable_field_name(key):
    return (isinstance(key, str) and key.isascii() and key.isidentifier()
            and not keyword.iskeyword(key) and not key.startswith("_"))


def dataclass_instance(members):
    """An instance of a dataclass whose fields are the identifier keys of `members`."""
    names = tuple(k for k in members if usable_field_name(k))
    cls = _dataclasses.get(names)
    if cls is None:
        cls = dataclasses.make_dataclass("Doc", names)
        _dataclasses[names] = cls
    return cls(*(members[name] for name in names))


# ---------------------------------------------------------------------------------------------
# Classes of the caller's own that misbehave: methods that raise (with exceptions whose str()
# raises too), lengths that lie, keys() of the wrong type, containers that change while they
# are read, and cycles. A call may fail on them, but only cleanly.


class Unprintable(Exception):
    def __str__(self):
        raise RuntimeError("no text")


class Interrupt(BaseException):
    pass


FAULTS = [RuntimeError("boom"), Unprintable(), Interrupt(), KeyError("k"), IndexError(0),
          StopIteration(), MemoryError(), RecursionError(),
          UnicodeEncodeError("utf-8", "", 0, 1, "x")]


class HostileMapping(collections.abc.Mapping):
    MODES = ["keys_raise", "values_raise", "getitem_raise", "len_raise", "len_huge", "len_zero",
             "len_more", "len_less", "keys_tuple", "keys_iterator", "keys_none", "keys_int",
             "keys_short", "values_short", "getitem_grows", "iter_raise", "self_value"]

    def __init__(self, items, mode, fault):
        self._items = dict(items)
        self._mode = mode
        self._fault = fault

    def _maybe(self, mode):
        if self._mode == mode:
            raise self._fault

    def __getitem__(self, key):
        self._maybe("getitem_raise")
        if self._mode == "getitem_grows":
            self._items[f"k{len(self._items)}"] = self
        if self._mode == "self_value":
            return self
        return self._items[key]

    def __iter__(self):
        self._maybe("iter_raise")
        return iter(list(self._items))

    def __len__(self):
        self._maybe("len_raise")
        return {"len_huge": 2**62, "len_zero": 0, "len_more": len(self._items) + 3,
                "len_less": max(len(self._items) - 1, 0)}.get(self._mode, len(self._items))

    def keys(self):
        self._maybe("keys_raise")
        keys = list(self._items)
        if self._mode == "keys_short":
            keys = keys[:-1]
        return {"keys_tuple": tuple(keys), "keys_iterator": iter(keys), "keys_none": None,
                "keys_int": 5}.get(self._mode, keys)

    def values(self):
        self._maybe("values_raise")
        values = list(self._items.values())
        if self._mode == "self_value":
            return [self for _ in values]
        return values[:-1] if self._mode == "values_short" else values

    def __repr__(self):
        return f"HostileMapping({self._items!r}, {self._mode!r}, {self._fault!r})"


class HostileSequence(collections.abc.Sequence):
    MODES = ["len_raise", "len_huge", "len_negative_index", "getitem_raise", "ends_early",
             "shrinks", "grows", "self_element"]

    def __init__(self, items, mode, fault):
        self._items = list(items)
        self._mode = mode
        self._fault = fault

    def __len__(self):
        if self._mode == "len_raise":
            raise self._fault
        if self._mode == "len_huge":
            return 2**62
        return len(self._items)

    def __getitem__(self, index):
        if self._mode == "getitem_raise" or (self._mode == "ends_early" and index >= 1):
            raise self._fault
        if self._mode == "shrinks" and self._items:
            self._items.pop()
        if self._mode == "grows":
            self._items.append(index)
        if self._mode == "self_element":
            return self
        if self._mode == "len_negative_index":
            index = -1 - index
        return self._items[index]

    def __repr__(self):
        return f"HostileSequence({self._items!r}, {self._mode!r}, {self._fault!r})"


class Claiming:
    """Mixed into list, tuple and str: len() claims `claimed` elements, whatever is held."""

    def __new__(cls, items, claimed):
        made = super().__new__(cls, items)
        made.claimed = claimed
        return made

    def __init__(self, items, claimed):
        if isinstance(self, list):
            list.__init__(self, items)

    def __len__(self):
        return self.claimed

    def __repr__(self):
        held = type(self).__bases__[1].__repr__(self)  # never asks len()
        return f"{type(self).__name__}({held}, {self.claimed!r})"


class ClaimingList(Claiming, list):
    pass


class ClaimingTuple(Claiming, tuple):
    pass


class ClaimingStr(Claiming, str):
    pass


CLAIMED_LENGTHS = [sys.maxsize, 10**9, 2**31]


class BadIndex:
    """__index__ raises, or returns no int."""

    def __init__(self, fault):
        self._fault = fault

    def __index__(self):
        if isinstance(self._fault, BaseException):
            raise self._fault
        return self._fault

    def __repr__(self):
        return f"BadIndex({self._fault!r})"


class BadBool:
    def __init__(self, fault):
        self._fault = fault

    def __bool__(self):
        raise self._fault

    def __repr__(self):
        return f"BadBool({self._fault!r})"


class FakeDataclass:
    """Looks like a dataclass instance, but its fields are not what they claim."""

    def __init__(self, fields, instance_dict):
        self.__dataclass_fields__ = fields
        if instance_dict is not None:
            self.__dict__.update(instance_dict)

    def __repr__(self):
        return f"FakeDataclass({self.__dataclass_fields__!r}, {self.__dict__!r})"


class StrWithHash(str):
    """A str key whose hashing and comparison raise."""

    def __hash__(self):
        raise RuntimeError("no hash")

    def __eq__(self, other):
        raise RuntimeError("no eq")


def cyclic(kind):
    if kind == 0:
        value = []
        value.append(value)
    elif kind == 1:
        value = {}
        value["extensions"] = value
    else:
        value = UserMapping({})
        value._items["issues"] = [value]
    return value


ODD_OBJECTS = [object(), 1 + 2j, decimal.Decimal("1.5"), decimal.Decimal("NaN"),
               fractions.Fraction(1, 3), IntLike(5), IntLike(2**70), StrSub("script"),
               IntSub(7), FloatSub(2.5), range(3), Ellipsis, NotImplemented, type,
               memoryview(b"ab")]

# ---------------------------------------------------------------------------------------------
# Strategies

texts = st.one_of(
    st.sampled_from(TEXTS),
    # every code point, surrogates and NUL included
    st.text(st.characters(min_codepoint=0, max_codepoint=0x10FFFF, exclude_categories=()),
            max_size=12),
)
# Up to 17,000 digits, past the limit of int to str conversion.
huge_ints = st.one_of(st.sampled_from(HUGE_INTS),
                      st.integers(64, 20000).map(lambda bits: -(7**bits) if bits % 2 else 7**bits))
hashable_scalars = st.one_of(
    st.none(), st.booleans(), st.integers(), huge_ints, texts,
    st.floats(allow_nan=True, allow_infinity=True), st.binary(max_size=6),
)
scalars = st.one_of(
    hashable_scalars,
    st.builds(bytearray, st.binary(max_size=4)),
    st.sampled_from(ODD_OBJECTS),
    st.lists(st.integers(), max_size=2).map(iter),
)
keys = st.one_of(st.sampled_from(FIELD_NAMES), texts,
                 st.sampled_from([1, None, True, 1.5, b"k", b"\xff", (1,), frozenset()]))


def containers(children):
    members = st.dictionaries(keys, children, max_size=5)
    elements = st.lists(children, max_size=4)
    return st.one_of(
        elements, elements.map(tuple), elements.map(ListSub), elements.map(UserSequence),
        st.frozensets(hashable_scalars, max_size=3), st.sets(hashable_scalars, max_size=3),
        members, members.map(DictSub), members.map(collections.OrderedDict),
        members.map(UserMapping), members.map(dataclass_instance),
        st.lists(st.tuples(keys, children), max_size=4).map(Pairs),
    )


values = st.recursive(scalars, containers, max_leaves=24)

faults = st.sampled_from(FAULTS)
hostile_leaves = st.one_of(
    st.builds(BadIndex, st.one_of(faults, st.sampled_from([1.5, "1", None, 2**70]))),
    st.builds(BadBool, faults),
    st.builds(FakeDataclass,
              st.one_of(st.sampled_from([5, None, [], {"x": 1}]),
                        st.dictionaries(st.sampled_from(FIELD_NAMES), st.none(), max_size=3)),
              st.one_of(st.none(), st.dictionaries(st.sampled_from(FIELD_NAMES), values,
                                                   max_size=3))),
    st.integers(0, 2).map(cyclic),
)


def claiming(children):
    """Lists, tuples and texts whose len() claims far more than they hold."""
    claimed = st.sampled_from(CLAIMED_LENGTHS)
    return st.one_of(st.builds(ClaimingList, st.lists(children, max_size=3), claimed),
                     st.builds(ClaimingTuple, st.lists(children, max_size=3), claimed),
                     st.builds(ClaimingStr, texts, claimed))


def hostile_containers(children):
    members = st.dictionaries(st.sampled_from(FIELD_NAMES), children, max_size=4)
    return st.one_of(
        st.builds(HostileMapping, members, st.sampled_from(HostileMapping.MODES), faults),
        st.lists(st.tuples(st.sampled_from(FIELD_NAMES).map(StrWithHash), children),
                 max_size=3).map(Pairs),
        st.builds(HostileSequence, st.lists(children, max_size=3),
                  st.sampled_from(HostileSequence.MODES), faults),
        claiming(children),
        containers(children),
    )


hostile_values = st.recursive(st.one_of(scalars, hostile_leaves), hostile_containers,
                              max_leaves=16)

# Valid samples: a script unit, a database object unit and the call arguments.
SCRIPT = {
    "id": "load_orders",
    "kind": "script",
    "scriptBindings": [{"name": "RUN_DATE", "kind": "string"}, {"name": "OUT_DIR"}],
    "scriptMetadata": {"IO": [
        {"direction": "read", "path": {"kind": "binding", "value": "IN"}, "format": "delimited",
         "formatOptions": {"headerRow": True, "separator": ","}, "ordinal": 1},
        {"direction": "write", "path": {"kind": "literal", "value": "/out.csv"},
         "reachability": "conditional", "guard": "x > 1"},
    ]},
    "updatedAt": "2024-01-02T03:04:05.5+02:00",
}
TABLE = {
    "id": "orders",
    "kind": "databaseObject",
    "schemaVersion": 1,
    "source": {"objectType": "table", "name": "ORDERS", "platform": "quillmore"},
    "codeStatus": {"conversion": {"status": "completed"}, "custom": {"a": [1, 2.5, None]}},
    "cloudStatus": {"testing": {"status": "failed", "details": {"n": 1}}},
    "files": {"source": {"path": "src/orders.sql",
                         "checksum": "0123456789abcdef0123456789abcdef"}},
    "dependencies": {"dependsOn": [{"id": "customers", "relationTypes": ["read"]}],
                     "requiredBy": ["report"]},
    "planning": {"wave": 3, "topologicalRank": -1},
    "issues": [{"code": "E1", "severity": "high"}],
    "signature": {"columns": [{"name": "ID", "nullable": False, "isPrimaryKey": True}],
                  "parameters": {"arguments": [{"name": "p", "direction": "in"}],
                                 "returns": [{"name": "r"}]}},
    "parts": [{"partType": "x", "target": {"format": "python", "modelName": "m"}}],
    "extensions": {"deep": [[{"k": None}]]},
}
PROVIDED_IO = [{"direction": "read", "path": {"kind": "binding", "value": "IN"}},
               {"direction": "write", "path": {"kind": "literal", "value": "/x"}}]
PROVIDED_BINDINGS = {"RUN_DATE": "2024-01-01", "OUT_DIR": " "}
ARGUMENT_SAMPLES = {
    "write_options": {"checksum_mode": "full"},
    "find_options": {"filter": "kind = 'script'", "fields": ["id", "kind"],
                     "include_dependencies": True, "bindings": {"A": "1"}},
    "provided": PROVIDED_IO,
    "updates": {"planning.wave": 2, "extensions.a": {"b": [1]}, "kind": "etl"},
    "update_batch": [("orders", {"planning.wave": 1}), ["load_orders", {"id": None}]],
}


def places(value, out, seen=None):
    """Every (container, key) pair below `value` that can be replaced, each container once."""
    seen = set() if seen is None else seen
    if isinstance(value, Claiming):  # its len() would walk far past what it holds
        return out
    if isinstance(value, (dict, list)):
        if id(value) in seen:
            return out
        seen.add(id(value))
    if isinstance(value, dict):
        for key in list(value):
            out.append((value, key))
            places(value[key], out, seen)
    elif isinstance(value, list):
        for index in range(len(value)):
            out.append((value, index))
            places(value[index], out, seen)
    return out


def reshaped(value, how):
    """`value` in another shape the readers must handle the same or refuse cleanly."""
    if isinstance(value, Claiming):  # copies of it would ask its len() for their room
        return value
    if isinstance(value, dict):
        return [UserMapping, DictSub, collections.OrderedDict, dataclass_instance,
                lambda d: list(d.values()), lambda d: Pairs(list(d.items()) * 2),
                lambda d: iter(d)][how % 7](value)
    if isinstance(value, list):
        return [tuple, UserSequence, ListSub, lambda v: iter(v),
                lambda v: "".join(e for e in v if isinstance(e, str)),
                lambda v: {str(i): e for i, e in enumerate(v)}, lambda v: v * 50][how % 7](value)
    if isinstance(value, str):
        return [lambda s: {s: None}, StrSub, lambda s: s.encode("utf-8", "surrogatepass"),
                lambda s: s + "\ud800", lambda s: s + "\x00", lambda s: s.upper(),
                lambda s: [s]][how % 7](value)
    return value


@st.composite
def mutated(draw, sample, replacements=None):
    """A deep copy of `sample` with one to four parts replaced, reshaped, added or removed."""
    replacements = values if replacements is None else replacements
    document = copy.deepcopy(sample)
    root = [document]
    for _ in range(draw(st.integers(1, 4))):
        spots = places(root[0], [(root, 0)])
        container, key = draw(st.sampled_from(spots))
        action = draw(st.integers(0, 3))
        if action == 0:
            container[key] = draw(replacements)
        elif action == 1:
            container[key] = reshaped(container[key], draw(st.integers(0, 6)))
        elif action == 2 and isinstance(container, dict) and container is not root:
            del container[key]
        else:
            target = container[key]
            if isinstance(target, dict):
                target[draw(keys.filter(lambda k: isinstance(k, str)))] = draw(replacements)
            elif isinstance(target, list):
                target.append(draw(replacements))
    return root[0]


def documents(*samples):
    return st.one_of(*(mutated(s) for s in samples), values)


# ---------------------------------------------------------------------------------------------
# Targets: each draws the arguments of one call.


def target_validate_script_io(data):
    script = data.draw(documents(SCRIPT, TABLE))
    provided = data.draw(documents(PROVIDED_IO))
    return native.validate_script_io, (script, provided)


def target_validate_bindings(data):
    script = data.draw(documents(SCRIPT, TABLE))
    provided = data.draw(st.one_of(st.dictionaries(texts, texts, max_size=4),
                                   mutated(PROVIDED_BINDINGS), values))
    return native.validate_bindings, (script, provided)


def target_read(data):
    record = data.draw(st.sampled_from(RECORDS))
    value = data.draw(documents(SCRIPT, TABLE, TABLE["codeStatus"], TABLE["signature"]))
    return probes._probe_read, (record, value)


def target_argument(data):
    name = data.draw(st.sampled_from(ARGUMENTS))
    value = data.draw(documents(ARGUMENT_SAMPLES[name]))
    return probes._probe_argument, (name, value)


def target_extract(data):
    kind = data.draw(st.sampled_from(EXTRACTIONS))
    value = data.draw(st.one_of(values, mutated(PROVIDED_BINDINGS), mutated(["a", "b"]),
                                claiming(texts)))
    return probes._probe_extract, (kind, value)


def target_hostile(data):
    kind = data.draw(st.integers(0, 3))
    value = data.draw(st.one_of(hostile_values, mutated(SCRIPT, hostile_values)))
    if kind == 0:
        return probes._probe_read, (data.draw(st.sampled_from(RECORDS)), value)
    if kind == 1:
        return probes._probe_argument, (data.draw(st.sampled_from(ARGUMENTS)), value)
    if kind == 2:
        return native.validate_script_io, (value, data.draw(mutated(PROVIDED_IO, hostile_values)))
    return native.validate_script_io, (SCRIPT, value)


# Each target and what its calls may raise beyond ALLOWED: a list of texts is extracted by
# index from anything the interpreter takes for a sequence, a mapping included, and the
# mapping's KeyError passes unchanged, as does the IndexError of a sequence whose len() claims
# more than it holds.
TARGETS = {
    "validate_script_io": (target_validate_script_io, ()),
    "validate_bindings": (target_validate_bindings, ()),
    "read": (target_read, ()),
    "argument": (target_argument, ()),
    "extract": (target_extract, (KeyError, IndexError)),
    "hostile": (target_hostile, ()),
}

# ---------------------------------------------------------------------------------------------
# The driver


def safe_repr(value):
    limit = getattr(sys, "get_int_max_str_digits", lambda: None)()
    if limit is not None:
        sys.set_int_max_str_digits(0)  # huge ints print whole
    try:
        return repr(value)
    except BaseException as error:  # a hostile __repr__
        return f"<{type(value).__name__} whose repr() raised {type(error).__name__}>"
    finally:
        if limit is not None:
            sys.set_int_max_str_digits(limit)


class InputLog:
    """The arguments of the call in progress, in a file the parent reads after a crash."""

    def __init__(self, path):
        self._file = open(path, "w", encoding="utf-8", errors="backslashreplace")

    def record(self, text):
        self._file.seek(0)
        self._file.truncate()
        self._file.write(text)
        self._file.flush()


def check_call(function, arguments, describe, allowed):
    """Calls `function`; fails unless it returns or raises an allowed exception with a text."""
    try:
        function(*arguments)
    except NEVER as error:
        raise AssertionError(f"{describe} raised {type(error).__qualname__}: {error!r}") from error
    except allowed as error:
        if not str(error):
            raise AssertionError(f"{describe} raised {type(error).__name__} without a message")
    except BaseException as error:
        raise AssertionError(f"{describe} raised {type(error).__qualname__}: {error!r}") from error


def run(target_name, log_path):
    draw_call, also_allowed = TARGETS[target_name]
    allowed = ALLOWED + also_allowed
    log = InputLog(log_path)
    hang_seconds = float(os.environ.get("VEMO_FUZZ_HANG_SECONDS", "60"))
    chosen_seed = os.environ.get("VEMO_FUZZ_SEED")

    @settings(
        max_examples=int(os.environ.get("VEMO_FUZZ_ITERATIONS", "150")),
        derandomize=chosen_seed is None,
        database=None,
        deadline=None,
        print_blob=True,
        suppress_health_check=list(HealthCheck),
    )
    @given(st.data())
    def fuzz(data):
        function, arguments = draw_call(data)
        describe = f"{function.__name__}{safe_repr(arguments)}"
        log.record(describe)
        faulthandler.dump_traceback_later(hang_seconds, exit=True)
        try:
            check_call(function, arguments, describe, allowed)
        finally:
            faulthandler.cancel_dump_traceback_later()

    if chosen_seed is not None:
        fuzz = seed(int(chosen_seed))(fuzz)
    fuzz()


if __name__ == "__main__":
    faulthandler.enable()
    run(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else os.devnull)
