"""Quickstart: builds a registry in a temporary directory and shows what it made."""

import os
import tempfile

from quillmore_code_unit_registry import (
    CodeUnitRegistry,
    VemoError,
    current_schema_version,
    generate_id,
)

with tempfile.TemporaryDirectory() as root:
    print("registry exists before init:", CodeUnitRegistry.exists(root))
    CodeUnitRegistry.init(root)
    print("registry exists after init: ", CodeUnitRegistry.exists(root))
    for directory, dirs, files in sorted(os.walk(root)):
        for name in sorted(dirs + files):
            print("  made", os.path.relpath(os.path.join(directory, name), root))

    registry = CodeUnitRegistry.open(root)
    print("opened:", type(registry).__name__)
    try:
        CodeUnitRegistry.init(root)
    except VemoError as error:
        print(f"init again fails: [{error.error_code}] {error}")

print("a fresh unit id:", generate_id())
print("schema version:", current_schema_version())
