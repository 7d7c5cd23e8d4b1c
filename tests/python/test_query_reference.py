from quillmore_code_unit_registry import query_reference

TELLING_ROWS = [
    "  cloudStatus.testing                            object      ",
    "  cloudStatus.testing.status                     enum        "
    "pending, inProgress, completed, failed, excluded (Latest status of this operation)",
    "  dependencies.dependsOn                         array       "
    "Code units this unit depends on; items: {id, isMissing, relationTypes}",
    "  dependencies.requiredBy                        array       "
    "Code units that depend on this unit; items: string",
    "  issues                                         object      "
    "Derived issues from converted code scanning",
    "  planning.wave                                  integer     1-based wave assignment",
]


def test_text_layout():
    text = query_reference()
    assert text is not query_reference()
    lines = text.split("\n")
    assert lines[-1] == "" and len(lines) == 96
    assert lines[0] == "VEMO Code Unit Registry \u2014 Query Reference"
    assert lines[1] == "=" * 42
    assert lines[16] == "  " + "Field".ljust(47) + "Type".ljust(12) + "Allowed Values / Description"
    assert lines[17] == "  " + "\u2500" * 95
    assert lines[89] == "EXAMPLES"
    assert text.endswith("  files.converted IS NOT NULL\n")
    for row in TELLING_ROWS:
        assert row in lines


def test_field_rows_are_sorted_and_skip_hidden_fields():
    rows = query_reference().split("\n")[18:88]
    paths = [row[2:49].rstrip() for row in rows]
    assert len(paths) == 70
    assert paths == sorted(paths, key=lambda p: p.split("."))
    hidden = ("files", "extensions", "schemaVersion", "signature", "updatedAt", "scriptMetadata")
    assert not [p for p in paths if p.split(".")[0] in hidden or p.endswith("convertedChecksum")]


def test_rows_carry_the_descriptions_of_the_document_schema():
    rows = query_reference().split("\n")[18:88]
    descriptions = {row[2:49].rstrip(): row[61:] for row in rows}
    described = ("cloudStatus", "codeStatus", "id", "inScope", "isMissing", "parts",
                 "planning.topologicalRank", "source.name", "source.canonicalName",
                 "target.canonicalName", "dependencies.hasTransitiveMissingDependencies")
    assert [path for path in described if not descriptions[path]] == []
    assert descriptions["kind"].startswith("databaseObject, script, etl, parameterizedReference (")
