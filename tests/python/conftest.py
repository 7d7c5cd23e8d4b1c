import os

# The module adds its hidden test hooks (never part of __all__) only when this is set at import.
os.environ["VEMO_TEST_HOOKS"] = "1"

import pytest  # noqa: E402

import quillmore_code_unit_registry as qcur  # noqa: E402


@pytest.fixture
def native():
    return qcur._native


@pytest.fixture
def root(tmp_path):
    """A repository root (as str) without a registry yet."""
    return str(tmp_path / "project")
