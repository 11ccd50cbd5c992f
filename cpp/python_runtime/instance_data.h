// The `instance_data` argument of the compiling entry points: a dict from placeholder and
// category-label names to the caller's Python objects. The objects are neither converted nor
// copied here (the compiler converts each one against its declaration); the map holds new
// references to them and the span of the user's call. Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ast/src_span.h"
#include "binding/arguments.h"
#include "binding/ref.h"
#include "support/interner.h"

namespace bq::python {

// The entries read from the dict, in its order (a later entry of the same text wins when they
// are collected).
using ExtractedInstanceData = std::vector<std::pair<std::string, binding::Ref>>;

struct InstanceDataEntry {
  binding::Ref value;   // the caller's object, unchanged
  ast::SrcSpan source;  // the call that supplied it (NoSrcSpan when it could not be captured)
};

// Keyed by the interned name; its order is unspecified. It holds Python references: destroy it
// with the interpreter lock held.
using InstanceDataMap = std::unordered_map<support::Symbol, InstanceDataEntry>;

// A dict (or subclass) with `str` keys; otherwise the type mismatch naming 'dict' or 'str'.
std::optional<ExtractedInstanceData> extract_instance_data_dict(PyObject* object);

// The same for the argument of an entry point: a failure carries the note naming its parameter
// ("while processing 'instance_data'").
std::optional<ExtractedInstanceData> extract_instance_data_argument(binding::Argument argument);

// Interns the names; every entry gets a copy of `source`.
InstanceDataMap instance_data_to_map(ExtractedInstanceData entries, const ast::SrcSpan& source);

}  // namespace bq::python
