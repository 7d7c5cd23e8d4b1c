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


def pytest_terminal_summary(terminalreporter):
    """The figures of the reliability tests that ran (reliability_support.FIGURES)."""
    from reliability_support import FIGURES, SCALE

    if FIGURES:
        terminalreporter.write_sep("-", f"reliability figures (VEMO_RELIABILITY_SCALE={SCALE})")
        for name, count in sorted(FIGURES.items()):
            terminalreporter.write_line(f"{name}: {count}")
