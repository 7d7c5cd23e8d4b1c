"""Quickstart: a small registry in a temporary directory, written, queried and checked."""

import json
import os
import tempfile

from quillmore_code_unit_registry import (
    CodeUnitRegistry,
    VemoError,
    VemoLogger,
    compute_file_checksum,
)


def show(title, value):
    print(f"\n== {title}")
    print(json.dumps(value, indent=2) if not isinstance(value, str) else value)


def table(schema, name, depends_on=()):
    return {
        "kind": "databaseObject",
        "source": {"platform": "teradata", "objectType": "table", "schema": schema, "name": name},
        "files": {"source": {"path": f"./source/{name.lower()}.sql"}},
        "dependencies": {"dependsOn": [{"id": dep} for dep in depends_on]},
    }


with tempfile.TemporaryDirectory() as root:
    registry = CodeUnitRegistry.init(root)
    os.makedirs(os.path.join(root, "source"))
    for name in ("customers", "orders", "order_report"):
        with open(os.path.join(root, "source", f"{name}.sql"), "w") as sql:
            sql.write(f"CREATE TABLE {name} (id INT);\n")

    # Three units: ORDERS depends on CUSTOMERS, ORDER_REPORT on both and on a unit not yet there.
    customers = registry.create(table("sales", "CUSTOMERS"), {"checksum_mode": "source"})
    orders = registry.create(table("sales", "ORDERS", [customers]), {"checksum_mode": "source"})
    report = registry.create(
        table("reporting", "ORDER_REPORT", [customers, orders, "not-yet-registered"]),
        {"checksum_mode": "all"},
    )
    show("ORDERS as stored: paths normalised, checksum, canonical name, requiredBy, updatedAt",
         registry.get_by_id(orders))

    # A filter over document fields, projected to a few paths.
    found = registry.find_all({
        "filter": "source.schema = 'sales' AND dependencies.hasTransitiveMissingDependencies = FALSE",
        "fields": ["source.name", "planning.topologicalRank", "dependencies.requiredBy"],
    })
    show("find_all: sales tables without missing dependencies", found)

    registry.update(report, {"codeStatus.conversion.status": "completed", "planning.wave": 2})
    result = registry.update_where("source.schema = 'sales'", {"inScope": False})
    show("update_where: sales tables out of scope", result)

    show("validate", registry.validate())

    with open(os.path.join(root, "source", "orders.sql"), "a") as sql:
        sql.write("-- edited after registration\n")
    show("checksum of source/orders.sql",
         compute_file_checksum(os.path.join(root, "source", "orders.sql")))
    show("find_sql_file_changes after editing orders.sql", registry.find_sql_file_changes("source"))

    try:
        registry.get_by_id("no-such-unit")
    except VemoError as error:
        show("get_by_id of an unknown id", f"VemoError {error.error_code}: {error}")

    logger = VemoLogger.init_in_dir("QUICKSTART", os.path.join(root, "logs"), project_id="demo")
    logger.log("info", "quickstart finished", {"units": len(registry.find_all())})
    with open(logger.log_path()) as log:
        show("log line", log.read().strip())
