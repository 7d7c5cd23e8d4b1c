import importlib.util
import pathlib
import subprocess
import sys

import quillmore_code_unit_registry as qcur

NAMES_IN_START_UP_ORDER = [
    "CodeUnitRegistry",
    "VemoLogger",
    "generate_id",
    "compute_file_checksum",
    "list_error_codes",
    "query_reference",
    "validate_bindings",
    "validate_script_io",
    "current_schema_version",
    "VemoError",
]


def test_all_holds_the_names_in_start_up_order(native):
    assert native.__all__ == NAMES_IN_START_UP_ORDER
    assert native.__doc__ == "Python module definition"


def test_package_re_exports_every_name(native):
    assert qcur.__all__ == native.__all__
    for name in native.__all__:
        assert getattr(qcur, name) is getattr(native, name)


def test_the_installed_package_holds_no_probe(native):
    # The probes are a module of their own, built for the tests and never installed.
    assert not [name for name in dir(native) if name.startswith("_probe")]
    assert not list(pathlib.Path(qcur.__file__).parent.glob("_native_test_probes*"))


def test_import_emits_no_warning():
    result = subprocess.run(
        [sys.executable, "-W", "error", "-c", "import quillmore_code_unit_registry"],
        capture_output=True, text=True,
    )
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""


def test_a_new_module_object_shares_the_classes_and_the_exception(native):
    spec = importlib.util.find_spec(native.__name__)
    fresh = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fresh)
    assert fresh is not native
    assert fresh.__all__ == native.__all__
    for name in ("CodeUnitRegistry", "VemoLogger", "VemoError"):
        assert getattr(fresh, name) is getattr(native, name)
    assert fresh.generate_id.__self__ is fresh
