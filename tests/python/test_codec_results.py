"""Result records handed to Python."""


def test_batch_result_keys_and_failure_info(probes):
    result = probes._probe_batch_result(["a", "b"], ["c"], [])
    assert list(result) == ["succeeded", "failed", "sideEffectIds"]
    assert result["succeeded"] == ["a", "b"]
    assert result["sideEffectIds"] == []
    [failure] = result["failed"]
    assert list(failure) == ["id", "error"]
    assert failure["id"] == "c"
    assert list(failure["error"]) == ["code", "message", "trace", "details"]
    assert failure["error"]["code"] == 1003
    assert failure["error"]["details"] == {"id": "c"}


def test_empty_batch_result_keeps_every_list(probes):
    assert probes._probe_batch_result([], [], []) == {"succeeded": [], "failed": [],
                                                       "sideEffectIds": []}


def test_diffs_keep_the_engine_lists_and_key_order(probes):
    bindings = probes._probe_result("BindingsDiff")
    assert list(bindings) == ["missing", "extra", "empty"]
    assert bindings == {"missing": ["A", "B"], "extra": [], "empty": ["C"]}
    script_io = probes._probe_result("ScriptIoDiff")
    assert list(script_io) == ["missing", "extra", "direction_mismatch"]
    assert script_io == {"missing": ["binding:IN"], "extra": ["literal:/x"],
                         "direction_mismatch": []}
