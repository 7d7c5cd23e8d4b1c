/*
 * Holds the fixed reference text of the filter language and hands it out as a view of static
 * storage. The text covers the expression syntax, the operators, a table of queryable field paths
 * with their type and, for enumerations, the comma-separated allowed values, and then example
 * expressions. The operation status rows all share the same five values. Field paths use dot
 * notation and match the camel-case document field names. The text is only returned: nothing here
 * parses or checks queries against it.
 */
#include "python/lib/query_reference.h"

namespace vemo::python {
namespace {

// One row per queryable field path: the path, its type and its allowed values or description.
constexpr std::string_view kText = R"(VEMO Code Unit Registry — Query Reference
==========================================

SYNTAX
  The --where flag accepts a SQL WHERE expression (Quillmore dialect).
  Pass the expression directly, without the WHERE keyword.
  Strings must be single-quoted. Fields use dot-notation for nested access.

OPERATORS
  Comparison:  =  !=  <>  <  <=  >  >=
  Pattern:     LIKE, ILIKE (% = any chars, _ = one char)
  Range:       BETWEEN ... AND ...
  Logical:     IN (...), AND,  OR,  NOT
  Values:      NULL, TRUE, FALSE

QUERYABLE FIELDS
  Field                                          Type        Allowed Values / Description
  ───────────────────────────────────────────────────────────────────────────────────────────────
  cloudStatus                                    object      
  cloudStatus.dataMigration                      object      
  cloudStatus.dataMigration.details              object      
  cloudStatus.dataMigration.status               enum        pending, inProgress, completed, failed, excluded (Latest status of this operation)
  cloudStatus.dataMigration.updatedAt            string      
  cloudStatus.dataValidation                     object      
  cloudStatus.dataValidation.details             object      
  cloudStatus.dataValidation.status              enum        pending, inProgress, completed, failed, excluded (Latest status of this operation)
  cloudStatus.dataValidation.updatedAt           string      
  cloudStatus.deployment                         object      
  cloudStatus.deployment.deployedTo              string      
  cloudStatus.deployment.details                 object      
  cloudStatus.deployment.status                  enum        pending, inProgress, completed, failed, excluded (Latest status of this operation)
  cloudStatus.deployment.updatedAt               string      
  cloudStatus.testing                            object      
  cloudStatus.testing.details                    object      
  cloudStatus.testing.status                     enum        pending, inProgress, completed, failed, excluded (Latest status of this operation)
  cloudStatus.testing.updatedAt                  string      
  codeStatus                                     object      
  codeStatus.aiVerification                      object      
  codeStatus.aiVerification.status               enum        pending, inProgress, completed, failed, excluded (Latest status of this operation)
  codeStatus.assessment                          object      
  codeStatus.assessment.containsCommit           boolean     
  codeStatus.assessment.status                   enum        pending, inProgress, completed, failed, excluded (Latest status of this operation)
  codeStatus.conversion                          object      
  codeStatus.conversion.converterVersion         string      
  codeStatus.conversion.status                   enum        pending, inProgress, completed, failed, excluded (Latest status of this operation)
  codeStatus.conversion.updatedAt                string      
  codeStatus.registration                        object      
  codeStatus.registration.extractorVersion       string      
  codeStatus.registration.sourceId               string      
  codeStatus.registration.status                 enum        pending, inProgress, completed, failed, excluded (Latest status of this operation)
  codeStatus.registration.updatedAt              string      
  codeStatus.resync                              object      
  codeStatus.resync.status                       enum        pending, inProgress, completed, failed, excluded (Latest status of this operation)
  codeStatus.resync.updatedAt                    string      
  codeStatus.stabilization                       object      
  codeStatus.stabilization.status                enum        pending, inProgress, completed, failed, excluded (Latest status of this operation)
  codeStatus.stabilization.updatedAt             string      
  dependencies                                   object      
  dependencies.dependsOn                         array       Code units this unit depends on; items: {id, isMissing, relationTypes}
  dependencies.hasTransitiveMissingDependencies  boolean     
  dependencies.requiredBy                        array       Code units that depend on this unit; items: string
  id                                             string      
  inScope                                        boolean     
  isMissing                                      boolean     
  issues                                         object      Derived issues from converted code scanning
  kind                                           enum        databaseObject, script, etl, parameterizedReference
  parts                                          object      
  planning                                       object      
  planning.generatedBy                           string      
  planning.topologicalRank                       integer     
  planning.wave                                  integer     1-based wave assignment
  scriptBindings                                 object      
  source                                         object      
  source.canonicalName                           string      
  source.database                                string      
  source.format                                  enum        bteq, dtsx, fload, hql, mload, plsql, sql, sqlPlus, tpump, tpt, tSql, xml
  source.name                                    string      
  source.objectType                              enum        database, schema, table, externalTable, view, materializedView, dynamicView, function, procedure, macro, stage, udfHelper, sequence, tableType, temporalTable, trigger, index, joinIndex, synonym, type, typeBody, package, packageBody, dbLink, job, constraint, role, grant, pipe, stream, task, fileFormat, policy, tag, alert, integration, other
  source.package                                 string      
  source.platform                                enum        ansi, azureSynapse, bigQuery, databricksSql, db2, greenplum, hive, informatica, netezza, oracle, postgres, redshift, quillmore, spark, sqlServer, ssis, sybaseIq, teradata, vertica
  source.schema                                  string      
  target                                         object      
  target.canonicalName                           string      
  target.database                                string      
  target.format                                  enum        dbt, java, javascriptInQuillmoreSQL, python, scala, quillmoreSQL, quillmoreScripting
  target.name                                    string      
  target.objectType                              enum        database, schema, table, externalTable, view, materializedView, dynamicView, function, procedure, macro, stage, udfHelper, sequence, tableType, temporalTable, trigger, index, joinIndex, synonym, type, typeBody, package, packageBody, dbLink, job, constraint, role, grant, pipe, stream, task, fileFormat, policy, tag, alert, integration, other
  target.schema                                  string      

EXAMPLES
  source.objectType = 'table'
  source.name ILIKE 'usp_%'
  source.objectType IN ('table', 'view', 'materializedView')
  codeStatus.conversion.status = 'completed' AND planning.wave <= 3
  files.converted IS NOT NULL
)";

}  // namespace

// Returns a view of the constexpr literal with no copy and no allocation, and the view stays valid
// for the whole process. It begins at the title line, since the raw string opens straight after
// its delimiter, and it ends with the newline after the last example.
std::string_view query_reference_text() { return kText; }

}  // namespace vemo::python
