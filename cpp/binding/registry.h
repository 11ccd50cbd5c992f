// Load-time registries of what a module exports: module functions, classes and other named
// objects. A file defines its record as a namespace-scope static and the registrar's
// constructor pushes it when the shared object loads; the module's execution slot later
// adds the registered entries in its own fixed order. Registrations must live in the
// module's own sources (not in a static library), or the linker drops them.
//
//   static RegisterFunction abs_record("", function<&abs, kAbs>("..."));   // "" is the main module
//   static RegisterClass expression_record(expression_class);
//   static RegisterObject alias_record("core", "ExpressionLike", &build_expression_like);
#pragma once

#include <Python.h>

#include <string_view>

#include "binding/definitions.h"
#include "binding/load_list.h"

namespace bq::binding {

struct ClassDescription;

struct FunctionRecord {
  const char* module =
      "";           // module path within the extension: "", "generation", "generation.size", ...
  FunctionDef def;  // made by `function<...>()` (binding/builders.h)
  FunctionRecord* next = nullptr;
};

struct ClassRecord {
  ClassDescription* cls = nullptr;
  ClassRecord* next = nullptr;
};

// A named object built at module initialisation: `build` returns a new reference, or
// nullptr with a Python error set. `available`, when given, says whether what the object
// needs exists yet; an unavailable object is left out, as an unregistered one would be.
struct ObjectRecord {
  const char* module = "";
  const char* name = nullptr;
  PyObject* (*build)() = nullptr;
  bool (*available)() = nullptr;
  ObjectRecord* next = nullptr;
};

LoadList<FunctionRecord>& function_records();
LoadList<ClassRecord>& class_records();
LoadList<ObjectRecord>& object_records();

class RegisterFunction {
 public:
  RegisterFunction(const char* module, const FunctionDef& def) : record_{module, def, nullptr} {
    function_records().push(&record_);
  }

 private:
  FunctionRecord record_;
};

class RegisterClass {
 public:
  explicit RegisterClass(ClassDescription& cls) : record_{&cls, nullptr} {
    class_records().push(&record_);
  }

 private:
  ClassRecord record_;
};

class RegisterObject {
 public:
  RegisterObject(const char* module, const char* name, PyObject* (*build)(),
                 bool (*available)() = nullptr)
      : record_{module, name, build, available, nullptr} {
    object_records().push(&record_);
  }

 private:
  ObjectRecord record_;
};

// Look-ups by module path and name; nullptr when nothing is registered under the name. Two
// registrations under one name are a broken invariant (the call aborts).
const FunctionDef* find_function(std::string_view module, std::string_view name);
ClassDescription* find_class(std::string_view name);
const ObjectRecord* find_object(std::string_view module, std::string_view name);

}  // namespace bq::binding
