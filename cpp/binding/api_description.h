// The description of the module's Python API that the stub generator reads: every API record
// of binding/api_records.h with its hints built, its defaults rendered and each docstring taken
// from the registered entry it describes, as one JSON text. Nothing in the module calls this;
// the extension exports it as a C function for the development script that writes the stubs.
//
// The text is an object with one list per record kind ("classes", "enums", "methods",
// "functions", "aliases", "variables", "reexports", "module_docs"), in the order of the load
// lists, and two lists of texts: "errors" (a record that describes nothing registered, a
// parameter without a hint, a run-time default "..." without a stub default) and "unfinished"
// (stub defaults whose value cannot be built yet). A hint is {"text", "imports", "local_refs",
// "module"}; a record's "place" is [file, line, column], the file relative to the sources.
#pragma once

#include <string>

namespace bq::binding {

// Call with the interpreter lock held (renderers of defaults call into the interpreter).
std::string api_description_json();

}  // namespace bq::binding
