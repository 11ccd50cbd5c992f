// Registration of probes into the test-only module `_bq_testing`.
//
// A probe file is any .cpp in tests/python_ext/ (it is built into the module without a
// CMake edit). It defines module-level functions and classes with the binding kernel and
// registers them with namespace-scope statics:
//
//   static PyMethodDef my_probe_def{"my_probe", reinterpret_cast<PyCFunction>(
//       bq::binding::guarded<&my_probe>), METH_FASTCALL | METH_KEYWORDS, "my_probe(x)\n--\n\n"};
//   static bq::testing::RegisterProbe my_probe_record(my_probe_def);
//   static bq::testing::RegisterProbeClass my_class_record(my_probe_class);
//
// The module adds every registered function and class in name order. Names must be unique
// across all probe files; a clash makes the import fail.
#pragma once

#include <Python.h>

#include "binding/guard.h"
#include "binding/load_list.h"

namespace bq::binding {
struct ClassDescription;
}

namespace bq::testing {

struct ProbeFunction {
  PyMethodDef* def = nullptr;
  ProbeFunction* next = nullptr;
};

struct ProbeClass {
  binding::ClassDescription* cls = nullptr;
  ProbeClass* next = nullptr;
};

// The calling convention of probes that bind their arguments, and the guarded entry point of
// a probe function for its PyMethodDef.
inline constexpr int kFastcall = METH_FASTCALL | METH_KEYWORDS;
template <auto Function>
PyCFunction entry() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(binding::guarded<Function>));
}

binding::LoadList<ProbeFunction>& probe_functions();
binding::LoadList<ProbeClass>& probe_classes();

class RegisterProbe {
 public:
  explicit RegisterProbe(PyMethodDef& def) : node_{&def, nullptr} { probe_functions().push(&node_); }

 private:
  ProbeFunction node_;
};

class RegisterProbeClass {
 public:
  explicit RegisterProbeClass(binding::ClassDescription& cls) : node_{&cls, nullptr} { probe_classes().push(&node_); }

 private:
  ProbeClass node_;
};

}  // namespace bq::testing
