// Registration of probes into the test-only module `_bq_testing`.
//
// A probe file is any .cpp in tests/python_ext/ (it is built into the module without a
// CMake edit). It defines module-level functions and classes with the builders of the binding
// kernel (binding/builders.h) and registers them with namespace-scope statics:
//
//   static bq::testing::RegisterProbe my_probe_record(bq::binding::function<&my_probe,
//   kMyProbe>()); static bq::testing::RegisterProbeClass my_class_record(my_probe_class);
//
// The module adds every registered function and class in name order. Names must be unique
// across all probe files; a clash makes the import fail.
#pragma once

#include <Python.h>

#include "binding/definitions.h"
#include "binding/load_list.h"

namespace bq::binding {
struct ClassDescription;
}

namespace bq::testing {

struct ProbeFunction {
  binding::FunctionDef def;
  ProbeFunction* next = nullptr;
};

struct ProbeClass {
  binding::ClassDescription* cls = nullptr;
  ProbeClass* next = nullptr;
};

binding::LoadList<ProbeFunction>& probe_functions();
binding::LoadList<ProbeClass>& probe_classes();

class RegisterProbe {
 public:
  explicit RegisterProbe(const binding::FunctionDef& def) : node_{def, nullptr} {
    probe_functions().push(&node_);
  }

 private:
  ProbeFunction node_;
};

class RegisterProbeClass {
 public:
  explicit RegisterProbeClass(binding::ClassDescription& cls) : node_{&cls, nullptr} {
    probe_classes().push(&node_);
  }

 private:
  ProbeClass node_;
};

}  // namespace bq::testing
