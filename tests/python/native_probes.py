"""The test-only extension module _native_test_probes: the probes of the binding layer and of
the object codec. scripts/test_python.sh builds it beside the package and never installs it;
VEMO_TEST_PROBES_DIR names its directory, by default the one that script builds into."""

import importlib
import os
import pathlib
import sys

DIRECTORY = os.environ.get("VEMO_TEST_PROBES_DIR") or str(
    pathlib.Path(__file__).resolve().parents[2] / "build" / "python-tests" / "test_probes")


def load():
    """The module, imported from DIRECTORY."""
    if DIRECTORY not in sys.path:
        sys.path.insert(0, DIRECTORY)
    try:
        return importlib.import_module("_native_test_probes")
    except ModuleNotFoundError as error:
        raise ImportError(f"_native_test_probes is not built in {DIRECTORY}: "
                          "run scripts/test_python.sh") from error


def child_env(**variables):
    """The environment of a child interpreter that imports the module, with `variables`."""
    path = os.pathsep.join(filter(None, [DIRECTORY, os.environ.get("PYTHONPATH")]))
    return dict(os.environ, PYTHONPATH=path, **variables)
