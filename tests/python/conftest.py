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


def pytest_terminal_summary(terminalreporter):
    """The figures of the reliability tests that ran (reliability_support.FIGURES)."""
    from reliability_support import FIGURES, SCALE

    if FIGURES:
        terminalreporter.write_sep("-", f"reliability figures (VEMO_RELIABILITY_SCALE={SCALE})")
        for name, count in sorted(FIGURES.items()):
            terminalreporter.write_line(f"{name}: {count}")
