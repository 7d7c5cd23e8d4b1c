"""A writer killed with SIGKILL at random moments leaves a registry that every reader and the
next writer can use: whole JSON files, a free lock, and no temporary file once a writer ran.

Length: VEMO_RELIABILITY_SCALE (see reliability_support.py) multiplies the number of kills.
"""

import glob
import json
import os
import random
import time

from quillmore_code_unit_registry import CodeUnitRegistry

from reliability_support import CONTEXT, FIGURES, SCALE, Child, run_in_child, seeded_random, \
    table_unit

KILLS = 15 * SCALE
MAX_DELAY = 0.3  # seconds between the writer's start and its kill
REGISTRY_SIZE = 24  # the writer deletes units beyond this many


def busy_writer(root, tag, started):
    """Writes in a loop until killed: batches of new units depending on existing ones, sweeps
    over every unit, deletes."""
    rng = random.Random(tag)
    registry = CodeUnitRegistry.open(root)
    started.set()
    deadline = time.monotonic() + 60
    for n in range(10_000):
        if time.monotonic() > deadline:
            break
        ids = [u["id"] for u in registry.find_all({"fields": ["id"]})]
        batch = [table_unit(f"c{tag}-{n}-{k}", rng.sample(ids, min(len(ids), 2)))
                 for k in range(4)]
        registry.create_batch(batch)
        registry.update_where("kind = 'databaseObject'", {"extensions.round": n})
        for uid in ids[:max(0, len(ids) - REGISTRY_SIZE)]:
            registry.delete(uid)
    return "not killed"


def temporary_files(root):
    """Every *.tmp entry of the registry directory, hidden ones included."""
    return sorted(name for name in os.listdir(os.path.join(root, "registry"))
                  if name.endswith(".tmp"))


def next_writer(root, tag):
    """The write that follows a crash, then what a reader sees."""
    registry = CodeUnitRegistry.open(root)
    registry.create(table_unit(f"probe-{tag}"))
    leftovers = temporary_files(root)
    units = registry.find_all()
    issues = [i for i in registry.validate()["issues"] if i["kind"] != "unresolved_dependency"]
    return {"temporary files": leftovers, "units": len(units), "issues": issues}


def unreadable_unit_files(root):
    """The unit files that are not one whole JSON document holding the id of their name."""
    bad = []
    for path in glob.glob(os.path.join(root, "registry", "*.json")):
        stem = os.path.basename(path)[:-len(".json")]
        try:
            with open(path, "rb") as f:
                if json.loads(f.read())["id"] != stem:
                    bad.append(f"{stem}: another id")
        except (ValueError, KeyError, TypeError) as e:
            bad.append(f"{stem}: {e}")
    return bad


def test_writer_killed_at_random_moments_leaves_a_usable_registry(tmp_path):
    rng = seeded_random("killed writer")
    root = str(tmp_path / "project")
    CodeUnitRegistry.init(root)
    for kill in range(KILLS):
        started = CONTEXT.Event()
        child = Child(busy_writer, root, f"{kill}-{rng.randrange(2**32)}", started)
        assert started.wait(30), "the writer did not start"
        time.sleep(rng.uniform(0.0, MAX_DELAY))
        child.kill()
        early = child.sent_early()
        assert early is None, f"the writer stopped before it was killed: {early}"
        FIGURES["writers killed"] += 1
        FIGURES["kills that left a temporary file"] += bool(temporary_files(root))

        assert unreadable_unit_files(root) == [], f"after kill {kill}"
        after = run_in_child(60, next_writer, root, kill)
        assert after["temporary files"] == [], f"after kill {kill}"
        assert after["issues"] == [], f"after kill {kill}"
        assert after["units"] > 0
