// What the rewrite of one decorated function works with: the scopes that classify callees, the
// node constructors (with the package alias), the keyword positions that locate for clauses,
// and the source that moves parsed positions to the user's file. The first error ends the
// rewrite: it is raised as the pending Python error, and every operation returns failure.
#pragma once

#include <Python.h>

#include <optional>
#include <vector>

#include "binding/ref.h"
#include "diagnostics/syntax_error.h"
#include "python/decorated_api/closure_env.h"
#include "python/decorated_api/syntax_builder.h"
#include "python_runtime/decorated_source/clause_keywords.h"
#include "python_runtime/decorated_source/python_source.h"
#include "python_runtime/decorated_source/syntax_tree.h"

namespace bq::python {

struct DesugarState {
  const ClosureEnv& env;
  const SyntaxBuilder& build;
  const ClauseKeywords& clauses;
  const PythonSource& source;
  SyntaxTreeReader& reader;
};

// The package alias: "__bq", with underscores appended until no name of the environment (its
// tables and the problem parameter) equals it.
std::string choose_package_alias(const ClosureEnv& env);

// Raises `error` located at `range` of the user's file (the file of the innermost Python
// frame) as the module's exception for it. Returns false.
bool raise_rewrite_error(diagnostics::SyntaxErrorMessage error, const FileRange& range);

// Reads a field of a node; an empty Ref with the Python error set when it is missing.
binding::Ref node_field(PyObject* node, const char* field);

}  // namespace bq::python
