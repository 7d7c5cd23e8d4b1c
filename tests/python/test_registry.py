import gc
import os

from quillmore_code_unit_registry import CodeUnitRegistry


def tree(path):
    return sorted(os.path.relpath(os.path.join(d, n), path)
                  for d, dirs, files in os.walk(path) for n in dirs + files)


def test_exists_before_and_after_init(root):
    assert CodeUnitRegistry.exists(root) is False
    registry = CodeUnitRegistry.init(root)
    assert CodeUnitRegistry.exists(root) is True
    assert registry.exists(root) is True
    assert registry.exists(path=root + "-other") is False


def test_exists_accepts_any_entry_named_registry(tmp_path):
    (tmp_path / "registry").write_text("")
    assert CodeUnitRegistry.exists(str(tmp_path)) is True


def test_init_lays_out_the_registry(root):
    registry = CodeUnitRegistry.init(root)
    assert type(registry) is CodeUnitRegistry
    assert tree(root) == ["registry", "registry/.gitignore", "registry/.locks"]
    with open(os.path.join(root, "registry", ".gitignore")) as f:
        assert f.read() == ".locks/\n"


def test_init_takes_a_relative_path_as_given(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    CodeUnitRegistry.init("relative")
    assert (tmp_path / "relative" / "registry" / ".locks").is_dir()


def test_open_and_dropping_instances_leave_the_disk_alone(root):
    CodeUnitRegistry.init(root)
    before = tree(root)
    registry = CodeUnitRegistry.open(path=root)
    assert type(registry) is CodeUnitRegistry
    del registry
    gc.collect()
    assert tree(root) == before
