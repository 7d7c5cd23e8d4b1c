"""Several writer processes and lock-free readers on one registry: no write is lost, the
derived dependency fields stay consistent, and no reader ever fails.

Length: VEMO_RELIABILITY_SCALE (see reliability_support.py) multiplies the writers' rounds.
"""

import collections
import random
import time

from quillmore_code_unit_registry import CodeUnitRegistry, VemoError

from reliability_support import CONTEXT, FIGURES, SCALE, Child, results_of, seeded_random, \
    table_unit

WRITERS = 4
READERS = 2
ROUNDS = 10 * SCALE
TIMEOUT = 120 * SCALE


def unit_id(round_, writer, slot):
    return f"w{writer}-{round_}-{slot}"


def key_of(uid):
    """The order that dependencies follow (a unit depends only on smaller keys): no cycle."""
    writer, round_, slot = uid[1:].split("-")
    return int(round_), int(writer), int(slot)


def pick_dependencies(rng, uid, writers):
    """Up to two ids of any writer ordered before uid, created or not, deleted or not."""
    round_, _, _ = key_of(uid)
    candidates = [unit_id(r, w, s) for r in range(round_) for w in range(writers)
                  for s in (0, 1)]
    candidates += [unit_id(round_, w, s) for w in range(writers) for s in (0, 1)
                   if key_of(unit_id(round_, w, s)) < key_of(uid)]
    return rng.sample(candidates, min(len(candidates), rng.randint(0, 2)))


def writer(root, index, writers, rounds, seed):
    """Creates, updates, re-points, sweeps and deletes its own units; returns what each of its
    live units must hold at the end, and the ids it deleted."""
    rng = random.Random(seed)
    registry = CodeUnitRegistry.open(root)
    expected, deleted, ops = {}, [], 0

    def create(uids):
        documents = [table_unit(uid, pick_dependencies(rng, uid, writers)) for uid in uids]
        if len(documents) == 1:
            assert registry.create(documents[0]) == uids[0]
        else:
            result = registry.create_batch(documents)
            assert result["failed"] == [] and set(uids) <= set(result["succeeded"]), result
        for document in documents:
            expected[document["id"]] = {
                "name": document["source"]["name"],
                "dependsOn": [d["id"] for d in document["dependencies"]["dependsOn"]],
                "extensions": {},
            }

    for n in range(rounds):
        create([unit_id(n, index, slot) for slot in range(1 + n % 2)])
        uid = rng.choice(sorted(expected))
        registry.update(uid, {f"extensions.w{index}": n, "source.name": f"T{index}_{n}"})
        expected[uid]["extensions"][f"w{index}"] = n
        expected[uid]["name"] = f"T{index}_{n}"
        ops += 2
        if n % 3 == 2:
            uid = rng.choice(sorted(expected))
            depends_on = pick_dependencies(rng, uid, writers)
            registry.update(uid, {"dependencies.dependsOn": [{"id": d} for d in depends_on]})
            expected[uid]["dependsOn"] = depends_on
            ops += 1
        result = registry.update_where(f"id LIKE 'w{index}-%'", {"extensions.sweep": n})
        assert result["failed"] == [] and set(expected) <= set(result["succeeded"]), result
        for state in expected.values():
            state["extensions"]["sweep"] = n
        ops += 1
        if n % 4 == 3:
            uid = rng.choice(sorted(expected))
            registry.delete(uid)
            del expected[uid]
            deleted.append(uid)
            ops += 1
    return {"expected": expected, "deleted": deleted, "ops": ops}


def reader(root, stop, seed, timeout):
    """Queries, validates and reads single units until told to stop; returns every error."""
    rng = random.Random(seed)
    registry = CodeUnitRegistry.open(root)
    errors, ops, ids = [], 0, []
    deadline = time.monotonic() + timeout
    while not stop.is_set() and time.monotonic() < deadline:
        step = ("find_all", "validate", "get_by_id")[ops % 3]
        try:
            if step == "find_all":
                units = registry.find_all({"filter": "kind = 'databaseObject'",
                                           "fields": ["id", "dependencies"]})
                ids = [u["id"] for u in units]
            elif step == "validate":
                # Dependencies on deleted units are legitimate findings; nothing else is.
                issues = [i for i in registry.validate()["issues"]
                          if i["kind"] != "unresolved_dependency"]
                if issues:
                    errors.append(f"validate: {issues}")
            else:
                for uid in rng.sample(ids, min(3, len(ids))):
                    try:
                        if registry.get_by_id(uid)["id"] != uid:
                            errors.append(f"get_by_id {uid}: another unit")
                    except VemoError as e:
                        if e.error_code != 1003:  # a unit deleted since the listing
                            raise
        except Exception as e:  # noqa: BLE001 - every failure of a reader is a finding
            errors.append(f"{step}: {type(e).__name__}: {e}")
        ops += 1
    return {"ops": ops, "errors": errors}


def check_derived_fields(units):
    """requiredBy is the inverse of the dependsOn lists; isMissing tells whether the target
    exists. Returns the faults found."""
    required_by = collections.defaultdict(list)
    for uid, unit in units.items():
        for dep in unit["dependencies"]["dependsOn"]:
            if dep["id"] in units:
                required_by[dep["id"]].append(uid)
    faults = []
    for uid, unit in units.items():
        dependencies = unit["dependencies"]
        if sorted(dependencies["requiredBy"]) != sorted(required_by[uid]):
            faults.append(f"{uid}: requiredBy {dependencies['requiredBy']}, "
                          f"expected {sorted(required_by[uid])}")
        for dep in dependencies["dependsOn"]:
            if dep.get("isMissing") != (dep["id"] not in units):
                faults.append(f"{uid}: isMissing {dep.get('isMissing')} for {dep['id']}")
    return faults


def test_concurrent_writers_lose_nothing_and_readers_never_fail(tmp_path):
    rng = seeded_random("concurrent writers")
    root = str(tmp_path / "project")
    registry = CodeUnitRegistry.init(root)
    stop = CONTEXT.Event()
    readers = [Child(reader, root, stop, rng.randrange(2**32), TIMEOUT) for _ in range(READERS)]
    writers = [Child(writer, root, i, WRITERS, ROUNDS, rng.randrange(2**32))
               for i in range(WRITERS)]
    try:
        logs = results_of(writers, TIMEOUT)
    finally:
        stop.set()
    reads = results_of(readers, 30)

    FIGURES["write operations"] += sum(log["ops"] for log in logs)
    FIGURES["read operations"] += sum(r["ops"] for r in reads)
    reader_errors = [e for r in reads for e in r["errors"]]
    FIGURES["reader errors"] += len(reader_errors)

    # Nothing lost: the final state is exactly what the writers' logs say.
    expected = {uid: state for log in logs for uid, state in log["expected"].items()}
    units = {u["id"]: u for u in registry.find_all()}
    lost = [uid for uid in expected if uid not in units]
    resurrected = [uid for log in logs for uid in log["deleted"] if uid in units]
    wrong = [uid for uid, state in expected.items() if uid in units and state != {
        "name": units[uid]["source"]["name"],
        "dependsOn": [d["id"] for d in units[uid]["dependencies"]["dependsOn"]],
        "extensions": units[uid]["extensions"],
    }]
    FIGURES["units or updates lost"] += len(lost) + len(resurrected) + len(wrong)
    assert not reader_errors, "\n".join(reader_errors[:20])
    assert (lost, resurrected, wrong) == ([], [], [])
    assert set(units) == set(expected)

    # Each write refreshes the derived fields of every unit it affects, so the last write left
    # them consistent without a further refresh, and a full refresh changes nothing.
    assert check_derived_fields(units) == []
    registry.refresh_dependencies()
    assert {u["id"]: u for u in registry.find_all()} == units
