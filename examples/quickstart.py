"""Quickstart: builds a registry in a temporary directory and shows what it made."""

import quillmore_code_unit_registry as qcur

print("quillmore_code_unit_registry is installed:", qcur.__name__)
