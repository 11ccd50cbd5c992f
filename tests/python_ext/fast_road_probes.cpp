// Probes of the switch that makes every fast road give up (support/fast_roads.h). The switch
// and the counts are those of the extension `brevanquist._brevanquist`, which compiles the
// models: this module links a copy of the layers of its own, so the extension's state is found
// by name in the extension's library.
#include <Python.h>
#include <dlfcn.h>

#include <cstddef>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/ref.h"
#include "probe_registry.h"
#include "support/fast_roads.h"

namespace bq::testing {
namespace {

using binding::Arguments;
using binding::function;
using binding::kOnly;
using binding::Parameter;
using binding::Ref;
using binding::Signature;
using support::FastRoadState;

// The extension's state, or nullptr with a Python error set.
FastRoadState* extension_state() {
  static FastRoadState* state = nullptr;
  if (state != nullptr) return state;
  Ref module = Ref::steal(PyImport_ImportModule("brevanquist._brevanquist"));
  if (!module) return nullptr;
  Ref file = Ref::steal(PyObject_GetAttrString(module.get(), "__file__"));
  if (!file) return nullptr;
  const char* path = PyUnicode_AsUTF8(file.get());
  if (path == nullptr) return nullptr;
  // Already loaded: this only finds it (and holds it, as the interpreter does, for good).
  void* library = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  void* symbol = library != nullptr ? dlsym(library, "bq_fast_road_state") : nullptr;
  if (symbol == nullptr) {
    PyErr_Format(PyExc_RuntimeError, "the extension %s exports no fast road state", path);
    return nullptr;
  }
  state = reinterpret_cast<FastRoadState* (*)()>(symbol)();
  return state;
}

// set_general_road_only(flag): every fast road gives up while flag is true; returns the flag
// as it was.
constexpr Parameter kGeneralOnly{"flag"};
constexpr Signature kSetGeneralRoadOnly{"set_general_road_only", kOnly<kGeneralOnly>};
PyObject* set_general_road_only(const Arguments<kOnly<kGeneralOnly>>& bound) {
  const int flag = PyObject_IsTrue(bound[kGeneralOnly].object());
  if (flag < 0) return nullptr;
  FastRoadState* state = extension_state();
  if (state == nullptr) return nullptr;
  const bool was = state->general_only.exchange(flag == 1);
  return PyBool_FromLong(was ? 1 : 0);
}

// set_squared_difference_terms(flag): whether written squared differences become compact-sum
// terms from now on; returns the flag as it was.
constexpr Parameter kTermsFlag{"flag"};
constexpr Signature kSetSquaredDifferenceTerms{"set_squared_difference_terms", kOnly<kTermsFlag>};
PyObject* set_squared_difference_terms(const Arguments<kOnly<kTermsFlag>>& bound) {
  const int flag = PyObject_IsTrue(bound[kTermsFlag].object());
  if (flag < 0) return nullptr;
  FastRoadState* state = extension_state();
  if (state == nullptr) return nullptr;
  const bool was = state->squared_difference_terms.exchange(flag == 1);
  return PyBool_FromLong(was ? 1 : 0);
}

// fast_roads_taken(): {road name: times taken} since the last reset (counted up to
// kMostCountedTakings), every road named.
constexpr Signature kFastRoadsTaken{"fast_roads_taken"};
PyObject* fast_roads_taken() {
  FastRoadState* state = extension_state();
  if (state == nullptr) return nullptr;
  Ref result = Ref::steal(PyDict_New());
  if (!result) return nullptr;
  for (std::size_t k = 0; k < support::kFastRoads; ++k) {
    Ref count = Ref::steal(PyLong_FromUnsignedLongLong(state->taken[k].load()));
    if (!count || PyDict_SetItemString(result.get(),
                                       support::fast_road_name(static_cast<support::FastRoad>(k)),
                                       count.get()) < 0)
      return nullptr;
  }
  return result.release();
}

// reset_fast_roads_taken(): every count back to 0.
constexpr Signature kResetFastRoadsTaken{"reset_fast_roads_taken"};
PyObject* reset_fast_roads_taken() {
  FastRoadState* state = extension_state();
  if (state == nullptr) return nullptr;
  for (auto& count : state->taken) count.store(0);
  Py_RETURN_NONE;
}

RegisterProbe set_general_road_only_record(function<&set_general_road_only, kSetGeneralRoadOnly>());
RegisterProbe set_squared_difference_terms_record(
    function<&set_squared_difference_terms, kSetSquaredDifferenceTerms>());
RegisterProbe fast_roads_taken_record(function<&fast_roads_taken, kFastRoadsTaken>());
RegisterProbe reset_fast_roads_taken_record(
    function<&reset_fast_roads_taken, kResetFastRoadsTaken>());

}  // namespace
}  // namespace bq::testing
