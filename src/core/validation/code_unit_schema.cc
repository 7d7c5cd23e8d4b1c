/*
 * Holds the JSON Schema of a code unit's state document as one raw string literal and offers it at
 * three stages: the text itself, the parsed JSON tree and the compiled JsonSchema. Parsing goes
 * through json_text::parse and compiling through JsonSchema::compile, each wrapped so that a
 * failure goes to fail_internal with the expectation it broke instead of coming back to the
 * caller. compiled_schema runs both stages on kSchemaText once, in a function-local static, and
 * every later call reads that same object. The parse and compile helpers take their text as a
 * parameter; only compiled_schema binds them to kSchemaText.
 */
#include "core/validation/code_unit_schema.h"

#include "core/error/internal_fault.h"
#include "core/types/json_text.h"

namespace vemo::validation {
namespace {

// code-unit.schema.json, carried whole. The x-allowed-when, x-required-when and
// x-allowed-fields annotations are mirrored by the rule tables of structure_rules.cc, which
// are what validation applies; a test keeps the two equal.
constexpr std::string_view kSchemaText = R"schema({
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "$id": "code-unit.schema.json",
  "title": "CodeUnit",
  "description": "The state document of one code unit of a migration project: a database object, a script, an ETL package or a parameterized reference, as it moves from the source platform to the target platform.",
  "type": "object",
  "definitions": {
    "FileEntry": {
      "title": "FileEntry",
      "description": "A tracked repository file.",
      "type": "object",
      "properties": {
        "path": {"description": "Path relative to the repository root.", "type": "string"},
        "checksum": {
          "description": "XXH3-128 digest of the file, 32 lower-case hexadecimal digits.",
          "type": "string",
          "pattern": "^[a-f0-9]{32}$",
          "x-query-help": false
        }
      }
    },
    "Dependency": {
      "title": "Dependency",
      "description": "A unit that this one depends on.",
      "type": "object",
      "properties": {
        "isMissing": {"description": "The unit is not in the repository.", "type": "boolean"},
        "id": {"description": "Id of the unit depended on.", "type": "string"},
        "relationTypes": {
          "description": "Kinds of reference, such as SELECT or UPDATE.",
          "type": "array",
          "items": {"type": "string"},
          "default": []
        }
      }
    },
    "ObjectType": {
      "title": "ObjectType",
      "type": "string",
      "enum": ["database", "schema", "table", "externalTable", "view", "materializedView",
               "dynamicView", "function", "procedure", "macro", "stage", "udfHelper",
               "sequence", "tableType", "temporalTable", "trigger", "index", "joinIndex",
               "synonym", "type", "typeBody", "package", "packageBody", "dbLink", "job",
               "constraint", "role", "grant", "pipe", "stream", "task", "fileFormat", "policy",
               "tag", "alert", "integration", "other"]
    },
    "OperationStatus": {
      "title": "OperationStatus",
      "description": "Latest status of this operation",
      "type": "string",
      "enum": ["pending", "inProgress", "completed", "failed", "excluded"]
    },
    "IssueSeverity": {
      "title": "IssueSeverity",
      "type": "string",
      "enum": ["low", "medium", "high", "critical"]
    },
    "SourcePlatform": {
      "title": "SourcePlatform",
      "type": "string",
      "enum": ["ansi", "azureSynapse", "bigQuery", "databricksSql", "db2", "greenplum", "hive",
               "informatica", "netezza", "oracle", "postgres", "redshift", "quillmore", "spark",
               "sqlServer", "ssis", "sybaseIq", "teradata", "vertica"]
    },
    "SourceFormat": {
      "title": "SourceFormat",
      "type": "string",
      "enum": ["bteq", "dtsx", "fload", "hql", "mload", "plsql", "sql", "sqlPlus", "tpump",
               "tpt", "tSql", "xml"]
    },
    "TargetFormat": {
      "title": "TargetFormat",
      "type": "string",
      "enum": ["dbt", "java", "javascriptInQuillmoreSQL", "python", "scala", "quillmoreSQL",
               "quillmoreScripting"]
    },
    "Issue": {
      "title": "Issue",
      "description": "A counted finding of one code.",
      "type": "object",
      "properties": {
        "code": {"type": "string"},
        "severity": {"$ref": "#/definitions/IssueSeverity"},
        "count": {"type": "integer"}
      }
    },
    "Dependencies": {
      "title": "Dependencies",
      "type": "object",
      "properties": {
        "dependsOn": {
          "description": "Code units this unit depends on",
          "type": "array",
          "items": {"$ref": "#/definitions/Dependency"},
          "default": []
        },
        "requiredBy": {
          "description": "Code units that depend on this unit",
          "type": "array",
          "items": {"type": "string"},
          "default": []
        },
        "hasTransitiveMissingDependencies": {
          "description": "A direct or indirect dependency is missing (derived).",
          "type": "boolean",
          "default": false
        }
      }
    },
    "CloudStatus": {
      "title": "CloudStatus",
      "description": "The cloud stages of a unit.",
      "type": "object",
      "additionalProperties": {},
      "properties": {
        "testing": {
          "title": "TestingStatus",
          "type": "object",
          "properties": {
            "status": {"$ref": "#/definitions/OperationStatus"},
            "updatedAt": {"type": "string", "format": "date-time"},
            "details": {"type": "object", "additionalProperties": true}
          }
        },
        "deployment": {
          "title": "DeploymentStatus",
          "type": "object",
          "properties": {
            "status": {"$ref": "#/definitions/OperationStatus"},
            "updatedAt": {"type": "string", "format": "date-time"},
            "details": {"type": "object", "additionalProperties": true},
            "deployedTo": {"description": "Where the object was deployed.", "type": "string"}
          }
        },
        "dataMigration": {
          "title": "DataMigrationStatus",
          "type": "object",
          "properties": {
            "status": {"$ref": "#/definitions/OperationStatus"},
            "updatedAt": {"type": "string", "format": "date-time"},
            "details": {"type": "object", "additionalProperties": true}
          }
        },
        "dataValidation": {
          "title": "DataValidationStatus",
          "type": "object",
          "properties": {
            "status": {"$ref": "#/definitions/OperationStatus"},
            "updatedAt": {"type": "string", "format": "date-time"},
            "details": {"type": "object", "additionalProperties": true}
          }
        }
      }
    },
    "PartTarget": {
      "title": "PartTarget",
      "type": "object",
      "properties": {
        "path": {"description": "The converted output, relative to the repository root.",
                 "type": "string"},
        "format": {"$ref": "#/definitions/TargetFormat"},
        "objectType": {"description": "Free text, for example a task type.", "type": "string"},
        "modelName": {"type": "string", "x-allowed-when": {"format": ["dbt"]}}
      }
    },
    "ScriptIoDirection": {
      "title": "ScriptIoDirection",
      "description": "read: an import block; write: an export block.",
      "type": "string",
      "enum": ["read", "write"]
    },
    "ScriptIoFormat": {
      "title": "ScriptIoFormat",
      "description": "opaque marks a block that cannot be compared.",
      "type": "string",
      "enum": ["text", "binary", "delimited", "structured", "opaque"]
    },
    "ScriptIoReachability": {
      "title": "ScriptIoReachability",
      "description": "conditional marks a block reached only under conditional flow.",
      "type": "string",
      "enum": ["always", "conditional"]
    },
    "ScriptIoProjection": {
      "title": "ScriptIoProjection",
      "description": "columnar: several fixed-width columns; concatenated: one joined column.",
      "type": "string",
      "enum": ["columnar", "concatenated"]
    },
    "ScriptIoPath": {
      "title": "ScriptIoPath",
      "type": "object",
      "properties": {
        "kind": {
          "title": "ScriptIoPathKind",
          "description": "binding names a scriptBindings entry; literal is an inline path.",
          "type": "string",
          "enum": ["binding", "literal"]
        },
        "name": {"description": "The binding name when the kind is binding.", "type": "string"},
        "source": {"description": "The path as written on the source side.", "type": "string"},
        "target": {"description": "The path as written on the target side.", "type": "string"}
      }
    },
    "ScriptIoFormatOptions": {
      "title": "ScriptIoFormatOptions",
      "type": "object",
      "additionalProperties": true,
      "properties": {
        "separator": {"type": "string"},
        "quote": {"type": "string"},
        "escape": {"type": "string"},
        "recordDelimiter": {"type": "string"},
        "headerRow": {"type": "boolean"},
        "encoding": {"type": "string"},
        "specVersion": {"type": "string"},
        "projection": {"$ref": "#/definitions/ScriptIoProjection"}
      }
    },
    "ScriptIoEntry": {
      "title": "ScriptIoEntry",
      "description": "One declared read or write of a script.",
      "type": "object",
      "properties": {
        "direction": {"$ref": "#/definitions/ScriptIoDirection"},
        "format": {"$ref": "#/definitions/ScriptIoFormat"},
        "formatNative": {"description": "The dialect's own format name.", "type": "string"},
        "ordinal": {"description": "Block index from 0 in source order.", "type": "integer"},
        "reachability": {"$ref": "#/definitions/ScriptIoReachability"},
        "guard": {"description": "Condition text of a conditional block.", "type": "string"},
        "path": {"$ref": "#/definitions/ScriptIoPath"},
        "formatOptions": {"$ref": "#/definitions/ScriptIoFormatOptions"}
      }
    },
    "ScriptMetadata": {
      "title": "ScriptMetadata",
      "type": "object",
      "properties": {
        "IO": {
          "description": "One entry per read or write block, in source order.",
          "type": "array",
          "items": {"$ref": "#/definitions/ScriptIoEntry"},
          "default": []
        }
      }
    }
  },
  "properties": {
    "schemaVersion": {
      "description": "Schema version of the document.",
      "type": "integer",
      "const": 1,
      "default": 1,
      "x-query-help": false
    },
    "isMissing": {
      "description": "Referenced by another unit but absent from the repository.",
      "type": "boolean",
      "default": false
    },
    "inScope": {"description": "Part of the migration scope.", "type": "boolean", "default": true},
    "kind": {
      "title": "Kind",
      "description": "databaseObject: an object defined in SQL; script: a single-file imperative unit; etl: a pipeline of several artefacts with parts; parameterizedReference: a synthesized stub for a parameterised name reference.",
      "type": "string",
      "enum": ["databaseObject", "script", "etl", "parameterizedReference"]
    },
    "id": {"description": "The unit's id and file name.", "type": "string"},
    "updatedAt": {
      "description": "Time of the last change.",
      "type": "string",
      "format": "date-time",
      "x-query-help": false
    },
    "source": {
      "title": "SourceMetadata",
      "type": "object",
      "properties": {
        "objectType": {"$ref": "#/definitions/ObjectType"},
        "platform": {"$ref": "#/definitions/SourcePlatform"},
        "format": {
          "$ref": "#/definitions/SourceFormat",
          "x-allowed-when": {"kind": ["databaseObject", "script"]}
        },
        "database": {"type": "string"},
        "schema": {"type": "string"},
        "package": {"type": "string"},
        "name": {"description": "The object's name, case preserved.", "type": "string"},
        "canonicalName": {"description": "Computed on write.", "type": "string"}
      }
    },
    "target": {
      "title": "TargetMetadata",
      "type": "object",
      "properties": {
        "objectType": {"$ref": "#/definitions/ObjectType"},
        "format": {
          "$ref": "#/definitions/TargetFormat",
          "x-allowed-when": {"kind": ["databaseObject", "script"]},
          "x-required-when": {"kind": ["script"], "codeStatus.conversion.status": ["completed"]}
        },
        "database": {"type": "string"},
        "schema": {"type": "string"},
        "name": {"type": "string"},
        "canonicalName": {"description": "Computed on write.", "type": "string"}
      }
    },
    "files": {
      "title": "Files",
      "type": "object",
      "x-allowed-when": {"kind": ["databaseObject", "script", "etl"]},
      "x-query-help": false,
      "properties": {
        "source": {"$ref": "#/definitions/FileEntry"},
        "converted": {"$ref": "#/definitions/FileEntry"},
        "snapshot": {"$ref": "#/definitions/FileEntry"},
        "artifacts": {
          "title": "ArtifactsEntry",
          "type": "object",
          "properties": {
            "path": {"description": "Directory of generated artefacts.", "type": "string"}
          }
        }
      }
    },
    "codeStatus": {
      "title": "CodeStatus",
      "description": "The processing stages of a unit.",
      "type": "object",
      "additionalProperties": {},
      "x-allowed-when": {"kind": ["databaseObject", "script", "etl"]},
      "properties": {
        "registration": {
          "title": "RegistrationStatus",
          "type": "object",
          "properties": {
            "status": {"$ref": "#/definitions/OperationStatus"},
            "extractorVersion": {"type": "string"},
            "updatedAt": {"type": "string", "format": "date-time"},
            "sourceId": {"type": "string"}
          }
        },
        "conversion": {
          "title": "ConversionStatus",
          "type": "object",
          "properties": {
            "status": {"$ref": "#/definitions/OperationStatus"},
            "converterVersion": {"type": "string"},
            "updatedAt": {"type": "string", "format": "date-time"}
          }
        },
        "resync": {
          "title": "ResyncStatus",
          "type": "object",
          "properties": {
            "status": {"$ref": "#/definitions/OperationStatus"},
            "updatedAt": {"type": "string", "format": "date-time"}
          }
        },
        "aiVerification": {
          "title": "AiVerificationStatus",
          "type": "object",
          "properties": {
            "status": {"$ref": "#/definitions/OperationStatus"},
            "convertedChecksum": {
              "description": "Digest of the converted file this verification applies to.",
              "type": "string",
              "pattern": "^[a-f0-9]{32}$",
              "x-query-help": false
            }
          }
        },
        "assessment": {
          "title": "AssessmentStatus",
          "type": "object",
          "properties": {
            "status": {"$ref": "#/definitions/OperationStatus"},
            "containsCommit": {"description": "The procedure contains a commit.",
                               "type": "boolean"}
          }
        },
        "stabilization": {
          "title": "StabilizationStatus",
          "type": "object",
          "x-allowed-when": {"kind": ["etl"]},
          "properties": {
            "status": {"$ref": "#/definitions/OperationStatus"},
            "updatedAt": {"type": "string", "format": "date-time"},
            "convertedChecksum": {
              "description": "Digest of the converted output that was stabilised.",
              "type": "string",
              "pattern": "^[a-f0-9]{32}$",
              "x-query-help": false
            }
          }
        }
      }
    },
    "cloudStatus": {
      "$ref": "#/definitions/CloudStatus",
      "x-allowed-when": {"kind": ["databaseObject", "script"]}
    },
    "dependencies": {"$ref": "#/definitions/Dependencies"},
    "planning": {
      "title": "Planning",
      "type": "object",
      "x-allowed-when": {"kind": ["databaseObject", "script", "etl"]},
      "properties": {
        "wave": {"description": "1-based wave assignment", "type": "integer"},
        "topologicalRank": {
          "description": "Dependency rank from 0; -1 in or behind a dependency cycle (derived).",
          "type": "integer"
        },
        "generatedBy": {"type": "string"}
      }
    },
    "issues": {
      "title": "Issues",
      "description": "Derived issues from converted code scanning",
      "type": ["array", "null"],
      "items": {"$ref": "#/definitions/Issue"},
      "x-allowed-when": {"kind": ["databaseObject", "script", "etl"]}
    },
    "parts": {
      "title": "Parts",
      "description": "Sub-components of an etl unit.",
      "type": ["array", "null"],
      "x-allowed-when": {"kind": ["etl"]},
      "items": {
        "title": "Part",
        "type": "object",
        "properties": {
          "id": {"description": "Unique within the unit.", "type": "string"},
          "name": {"description": "Display name.", "type": "string"},
          "partType": {"description": "Free text, for example a task type.", "type": "string"},
          "target": {"$ref": "#/definitions/PartTarget"},
          "dependencies": {"$ref": "#/definitions/Dependencies"},
          "cloudStatus": {
            "$ref": "#/definitions/CloudStatus",
            "x-allowed-fields": ["testing", "deployment"]
          },
          "issues": {"type": "array", "items": {"$ref": "#/definitions/Issue"}, "default": []}
        }
      }
    },
    "signature": {
      "title": "Signature",
      "type": "object",
      "x-query-help": false,
      "x-allowed-when": {"kind": ["databaseObject"]},
      "properties": {
        "columns": {
          "type": "array",
          "default": [],
          "items": {
            "title": "ColumnDef",
            "type": "object",
            "properties": {
              "name": {"type": "string"},
              "type": {"description": "The data type.", "type": "string"},
              "nullable": {"type": "boolean", "default": true},
              "isPrimaryKey": {"type": "boolean"},
              "isCaseSpecific": {"type": "boolean"},
              "targetName": {"type": "string"},
              "targetType": {"type": "string"}
            }
          }
        },
        "parameters": {
          "title": "Parameters",
          "type": "object",
          "properties": {
            "arguments": {
              "type": "array",
              "default": [],
              "items": {
                "title": "ParameterDef",
                "type": "object",
                "properties": {
                  "name": {"type": "string"},
                  "type": {"type": "string"},
                  "required": {"type": "boolean", "default": false},
                  "defaultValue": {"type": "string"},
                  "targetName": {"type": "string"},
                  "targetType": {"type": "string"},
                  "direction": {
                    "title": "ParameterDefDirection",
                    "type": "string",
                    "enum": ["in", "out", "inout"]
                  },
                  "isCursor": {"type": "boolean"}
                }
              }
            },
            "returns": {
              "type": "array",
              "default": [],
              "items": {
                "title": "ReturnDef",
                "type": "object",
                "properties": {
                  "name": {"type": "string"},
                  "type": {"type": "string"},
                  "targetName": {"type": "string"},
                  "targetType": {"type": "string"}
                }
              }
            }
          }
        }
      }
    },
    "extensions": {
      "description": "Reserved for other tools; stored as given.",
      "type": "object",
      "default": {},
      "x-query-help": false
    },
    "scriptBindings": {
      "title": "ScriptBindings",
      "type": ["array", "null"],
      "x-allowed-when": {"kind": ["script"]},
      "items": {
        "title": "ScriptBinding",
        "description": "A variable that the script's environment injects.",
        "type": "object",
        "properties": {
          "name": {"description": "The variable's name without its wrapper syntax; unique within the list.",
                   "type": "string"},
          "kind": {
            "title": "ScriptBindingKind",
            "description": "string: plain text substitution; file: a file-system path; database, schema, table: that part of a qualified name.",
            "type": "string",
            "enum": ["string", "file", "database", "schema", "table"],
            "default": "string"
          }
        }
      }
    },
    "scriptMetadata": {
      "$ref": "#/definitions/ScriptMetadata",
      "x-allowed-when": {"kind": ["script"]},
      "x-query-help": false
    }
  }
}
)schema";

}  // namespace

// Hands out the text unchanged, as a view of a constexpr literal with static storage, so the view
// never dangles. At its top level the text requires an object and lists its fields under
// properties. kind is one of databaseObject, script, etl and parameterizedReference. The
// x-allowed-when lists name the kinds a field belongs to: signature only with databaseObject,
// parts and codeStatus.stabilization only with etl, and scriptBindings and scriptMetadata only
// with script. Files, codeStatus, planning and issues go with every kind but
// parameterizedReference, and cloudStatus with databaseObject and script.
std::string_view embedded_schema_text() { return kSchemaText; }

// Returns the whole parsed document by value and accepts any text, not only kSchemaText. Whatever
// the text, bad input lands in the same fault path, worded as a broken expectation about the
// embedded schema.
nlohmann::json parse_embedded_schema(std::string_view text) {
  // The check here is JSON syntax alone. A well-formed JSON value that is not a usable schema
  // passes this step and can fail only later, in compile_embedded_schema.
  auto document = json_text::parse(text);
  // A failed parse is not handed back to the caller. The parser's error object is rendered with
  // to_string to give fail_internal a plain message, and nothing on this path tries a fallback
  // document.
  if (!document) fail_internal("embedded schema is valid JSON", document.error().to_string());
  // Moves the tree out of the expected, since the local is discarded on return anyway.
  return std::move(*document);
}

// Composes the two stages in order. The text is parsed first and the resulting tree goes straight
// into JsonSchema::compile, so a syntax error surfaces as the parse fault and never reaches
// compilation. Each call parses and compiles afresh and returns its own JsonSchema by value; only
// compiled_schema keeps a result.
JsonSchema compile_embedded_schema(std::string_view text) {
  // The tree handed to compile declares codeStatus and cloudStatus with an empty schema as
  // additionalProperties, so stages beyond the listed ones pass. The details objects of stages and
  // ScriptIoFormatOptions allow extra fields explicitly. Every other object leaves additional
  // fields to the JSON Schema default, which permits them.
  auto schema = JsonSchema::compile(parse_embedded_schema(text));
  // Compilation has to accept everything the text uses: $ref pointers into #/definitions, enum and
  // const, the checksum pattern, the date-time format of every updatedAt, defaults, and type lists
  // such as ["array", "null"] that let issues, parts and scriptBindings be null. The text also
  // carries x-allowed-when, x-required-when, x-allowed-fields and x-query-help annotations.
  // compile's error is passed to fail_internal as it stands, so its wording reaches the fault
  // report unchanged.
  if (!schema) fail_internal("embedded schema compiles", schema.error());
  // Moved out for the same reason as the parsed document: the local expected goes away on return.
  return std::move(*schema);
}

// Returns the one compiled schema shared by all callers, so the cost of parsing and compiling the
// whole text is paid only at the first successful call. Its content sets rules such as these:
// schemaVersion is the constant 1, and checksums are 32 lower-case hexadecimal digits, so one
// upper-case digit fails the pattern. target.format has an x-required-when naming kind script
// together with codeStatus.conversion.status completed. A part's cloudStatus lists only testing
// and deployment in x-allowed-fields, and a PartTarget's modelName names format dbt in
// x-allowed-when.
const JsonSchema& compiled_schema() {
  // Built under the once-only guard of a local static; afterwards only read. Should the build
  // throw, the static stays unbuilt and the next call tries again.
  static const JsonSchema schema = compile_embedded_schema(kSchemaText);
  // The object has static storage duration, so the reference stays valid until static destruction
  // at program end and callers may keep it. Being const, it shows every caller the same compiled
  // state.
  return schema;
}

}  // namespace vemo::validation
