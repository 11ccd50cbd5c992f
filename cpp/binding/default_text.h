// The Python text a type stub shows for a parameter's default (binding/api_records.h). A value
// is rendered by one rule, so that a stub never shows a text that is not the value:
//   - a float that is not a number or is infinite: "float('nan')", "float('inf')",
//     "float('-inf')";
//   - a literal (None, str, bool, int, finite float, complex, or a list, tuple or dict of
//     literals) or an object whose `repr` evaluates, with only its class in scope, to an equal
//     value: its `repr`;
//   - anything else, or any failure on the way (the value cannot be built, `repr` raises or
//     holds a NUL): "...".
// Python errors met on the way are cleared; nothing is reported.
#pragma once

#include <Python.h>

#include <string>

namespace bq::binding {

struct StubDefault;

// Renders the value that `build` returns (a new reference, or nullptr with an error set). Takes
// the interpreter lock for the duration, so it may be called from any thread.
std::string render_default_value(PyObject* (*build)());

// The text of a stub default: its fixed text, or its rendered value ("..." while unfinished).
std::string stub_default_text(const StubDefault& stub_default);

}  // namespace bq::binding
