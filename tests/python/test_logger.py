import datetime
import pathlib

import pytest

from quillmore_code_unit_registry import VemoError, VemoLogger


@pytest.fixture
def log_dir(tmp_path):
    return str(tmp_path / "logs")


def lines(logger):
    return pathlib.Path(logger.log_path()).read_text().splitlines()


SIGNATURES = [
    ("init", "(process, project_id=None, session_id=None)", "Initialize the logger.\n\n"),
    ("init_in_dir", "(process, log_dir, project_id=None, session_id=None)", "Test-only: "),
    ("is_enabled", "($self, level)", None),
    ("debug", "($self, message)", None),
    ("info", "($self, message)", None),
    ("warn", "($self, message)", None),
    ("error", "($self, message)", None),
    ("log", "($self, level, message, context=None)",
     "Log with optional structured context (dict serialized as JSON)."),
    ("log_path", "($self)", "Returns the path of the current log file."),
]


@pytest.mark.parametrize("name, signature, doc", SIGNATURES)
def test_signatures_and_docstrings(name, signature, doc):
    method = getattr(VemoLogger, name)
    assert method.__text_signature__ == signature
    if doc is None:
        assert method.__doc__ is None
    else:
        assert method.__doc__.startswith(doc)


def test_method_order():
    assert [n for n in vars(VemoLogger) if not n.startswith("__")] == [s[0] for s in SIGNATURES]


def test_init_uses_the_home_directory_and_the_utc_day(tmp_path, monkeypatch):
    monkeypatch.setenv("HOME", str(tmp_path))
    logger = VemoLogger.init("CLI")
    day = datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%d")
    assert logger.log_path() == str(tmp_path / ".quillmore/vemo/logs" / f"vemo{day}.log")
    assert pathlib.Path(logger.log_path()).exists()


def test_identities_and_levels(log_dir, monkeypatch):
    monkeypatch.setenv("VEMO_LOG_LEVEL", "debug")
    omitted = VemoLogger.init_in_dir("CLI", log_dir, session_id="s1")
    explicit = VemoLogger.init_in_dir("CLI", log_dir, None, "s1")
    omitted.debug("one")
    explicit.error("two")
    with_project = VemoLogger.init_in_dir(process="ENG", log_dir=log_dir, project_id="p9")
    with_project.warn("three")
    with_project.info("four")
    written = lines(omitted)
    assert [line.split(" [", 1)[1] for line in written] == [
        "DBG] ps=CLI sn=s1: one",
        "ERR] ps=CLI sn=s1: two",
        "WRN] ps=ENG pr=p9: three",
        "INF] ps=ENG pr=p9: four",
    ]


def test_log_writes_sorted_compact_context(log_dir):
    logger = VemoLogger.init_in_dir("CLI", log_dir)
    logger.log("INFO", "a", {"b": 1, "a": {"z": [1, None, True], "y": "q\"\n"}})
    logger.log("info", "b", {})
    logger.log("info", "c", None)
    logger.log("info", "d")
    written = lines(logger)
    assert written[0].endswith(': a | {"a":{"y":"q\\"\\n","z":[1,null,true]},"b":1}')
    assert written[1].endswith(": b | {}")
    assert written[2].endswith(": c") and written[3].endswith(": d")


@pytest.mark.parametrize("min_level, level, enabled", [
    ("error", "warn", False),
    ("error", "error", True),
    ("warn", "WARN", True),
    ("info", "debug", False),
])
def test_is_enabled(log_dir, monkeypatch, min_level, level, enabled):
    monkeypatch.setenv("VEMO_LOG_LEVEL", min_level)
    assert VemoLogger.init_in_dir("CLI", log_dir).is_enabled(level) is enabled


def test_filtered_lines_are_not_written(log_dir, monkeypatch):
    monkeypatch.setenv("VEMO_LOG_LEVEL", "error")
    logger = VemoLogger.init_in_dir("CLI", log_dir)
    logger.info("hidden")
    logger.log("warn", "hidden", {"a": 1})
    assert lines(logger) == []


INVALID_LEVEL = "Validation error: Invalid log level 'verbose': expected one of debug, info, warn, error"


@pytest.mark.parametrize("call", [
    lambda logger: logger.log("verbose", "m"),
    lambda logger: logger.log("verbose", "m", {"a": b"x"}),
    lambda logger: logger.is_enabled("verbose"),
])
def test_unknown_level_raises_validation_error(log_dir, monkeypatch, call):
    monkeypatch.setenv("VEMO_LOG_LEVEL", "error")
    logger = VemoLogger.init_in_dir("CLI", log_dir)
    with pytest.raises(VemoError) as raised:
        call(logger)
    assert raised.value.error_code == 1007
    assert str(raised.value) == INVALID_LEVEL


@pytest.mark.parametrize("call, error, text", [
    (lambda lg, d: lg.log("verbose", "m", [1]), TypeError,
     "argument 'context': 'list' object is not an instance of 'dict'"),
    (lambda lg, d: lg.log("info", "m", {"a": b"x"}), ValueError, None),
    (lambda lg, d: lg.log("info", "m", {1: 2}), ValueError, None),
    (lambda lg, d: lg.info(None), TypeError,
     "argument 'message': 'None' is not an instance of 'str'"),
    (lambda lg, d: VemoLogger.init_in_dir("CLI", pathlib.Path(d)), TypeError,
     "argument 'log_dir': 'PosixPath' object is not an instance of 'str'"),
    (lambda lg, d: VemoLogger.init("CLI", 5), TypeError,
     "argument 'project_id': 'int' object is not an instance of 'str'"),
    (lambda lg, d: lg.log("info"), TypeError,
     "VemoLogger.log() missing 1 required positional argument: 'message'"),
])
def test_argument_errors_write_nothing(log_dir, call, error, text):
    logger = VemoLogger.init_in_dir("CLI", log_dir)
    with pytest.raises(error) as raised:
        call(logger, log_dir)
    if text is not None:
        assert str(raised.value) == text
    assert lines(logger) == []


def test_unusable_log_directory_raises_file_io_error(tmp_path):
    blocker = tmp_path / "file"
    blocker.write_text("")
    with pytest.raises(VemoError) as raised:
        VemoLogger.init_in_dir("CLI", str(blocker / "logs"))
    assert raised.value.error_code == 1023
    assert str(raised.value).startswith(f"Failed to create_dir_all '{blocker / 'logs'}': ")


def test_method_on_a_foreign_self_is_refused():
    with pytest.raises(TypeError):
        VemoLogger.log_path(object())
