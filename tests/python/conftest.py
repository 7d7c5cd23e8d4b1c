import pytest

import native_probes
import quillmore_code_unit_registry as qcur


@pytest.fixture
def native():
    return qcur._native


@pytest.fixture
def probes():
    return native_probes.load()


@pytest.fixture
def root(tmp_path):
    """A repository root (as str) without a registry yet."""
    return str(tmp_path / "project")
