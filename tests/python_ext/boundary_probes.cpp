// ThrowingProbe(kind): a class with one entry of every kind the builders make (a method, a
// static method, a getter, a setter, a constructor, a call slot and type slots of each C
// signature), every one of which throws the C++ exception named by `kind` from its body, so
// that a test can see each become its Python exception at the boundary instead of reaching the
// process's terminate handler. `ThrowingProbe(kind, at_new=True)` throws from the constructor.
#include <Python.h>

#include <new>
#include <stdexcept>
#include <string>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/class_description.h"
#include "binding/instance.h"
#include "probe_registry.h"
#include "support/interrupt.h"
#include "support/internal_error.h"
#include "support/text_budget.h"

namespace bq::testing {
namespace {

using binding::Arguments;
using binding::BoundArguments;
using binding::kOnly;
using binding::Parameter;
using binding::Signature;
using binding::slot;

using ThrowingObject = binding::ImmutableInstance<std::string>;

// The comparisons fall through to the last throw, so a misspelt kind ends as the int 42 just as
// "unknown" does, and no path returns. That keeps [[noreturn]] true even for the branches that
// call a helper instead of throwing here.
[[noreturn]] void throw_kind(const std::string& kind) {
  if (kind == "invariant") support::check_invariant(false, "a broken invariant");
  if (kind == "runtime_error") throw std::runtime_error("a standard exception");
  if (kind == "bad_alloc") throw std::bad_alloc();
  if (kind == "text_too_long") support::refuse_text();
  if (kind == "interrupted") throw support::Interrupted{};
  throw 42;  // "unknown": not a std::exception
}

// Takes the kind from the instance's own payload, stored by throwing_new, so self must be a
// ThrowingObject. Being [[noreturn]], it lets the bodies below go without a return statement
// whatever their return type.
[[noreturn]] void throw_own(PyObject* self) {
  throw_kind(binding::payload_of<ThrowingObject>(self));
}

constexpr Parameter kThrownKind{"kind"};
constexpr Parameter kAtNew{"at_new", binding::kPositionalOrKeyword, binding::kOptional, "False"};
constexpr binding::ParameterList kThrowingNewParameters{kThrownKind, kAtNew};
constexpr Signature kThrowingNew{"ThrowingProbe.__new__", kThrowingNewParameters};

PyObject* throwing_new(PyTypeObject* type, const Arguments<kThrowingNewParameters>& bound) {
  // A kind that is not a str gives null with the Python error already set, so this path reports an
  // ordinary Python error and throws nothing.
  const char* kind = PyUnicode_AsUTF8(bound[kThrownKind].object());
  if (kind == nullptr) return nullptr;
  // given() is tested first, so an omitted at_new is never asked for its truth value. The throw
  // comes before any object exists.
  if (bound[kAtNew].given() && PyObject_IsTrue(bound[kAtNew].object()) == 1) throw_kind(kind);
  // The std::string copies the characters, because the buffer behind `kind` belongs to the Python
  // str and the instance may outlive it.
  return binding::create_object_of_type<ThrowingObject>(type, std::string(kind));
}

constexpr Signature kThrowingMethod{"ThrowingProbe.method"};
PyObject* throwing_method(PyObject* self) { throw_own(self); }

constexpr Parameter kStaticKind{"kind"};
constexpr Signature kThrowingStatic{"ThrowingProbe.static", kOnly<kStaticKind>};
// There is no self to read a payload from, so the kind arrives as an argument.
PyObject* throwing_static(const Arguments<kOnly<kStaticKind>>& bound) {
  const char* kind = PyUnicode_AsUTF8(bound[kStaticKind].object());
  if (kind == nullptr) return nullptr;
  throw_kind(kind);
}

PyObject* throwing_getter(PyObject* self) { throw_own(self); }
int throwing_setter(PyObject* self, PyObject*) { throw_own(self); }

// With no declared parameter list, the body takes the untyped BoundArguments rather than
// Arguments<List>.
constexpr Signature kThrowingCall = Signature::varargs_only("ThrowingProbe.__call__", "args");
PyObject* throwing_call(PyObject* self, const BoundArguments&) { throw_own(self); }

// One body per C signature from here on. CPython expects null from a failed slot that returns a
// pointer, but -1 from one that returns int, Py_hash_t or Py_ssize_t, so each return type is a
// separate case for the boundary.
PyObject* throwing_unary(PyObject* self) { throw_own(self); }
PyObject* throwing_binary(PyObject* self, PyObject*) { throw_own(self); }
PyObject* throwing_ternary(PyObject* self, PyObject*, PyObject*) { throw_own(self); }
PyObject* throwing_compare(PyObject* self, PyObject*, int) { throw_own(self); }
Py_hash_t throwing_hash(PyObject* self) { throw_own(self); }
int throwing_inquiry(PyObject* self) { throw_own(self); }
Py_ssize_t throwing_length(PyObject* self) { throw_own(self); }
// mp_ass_subscript serves both `p[k] = v` and `del p[k]`, so this body covers the two.
int throwing_store(PyObject* self, PyObject*, PyObject*) { throw_own(self); }
int throwing_contains(PyObject* self, PyObject*) { throw_own(self); }

constexpr binding::MethodDef kThrowingMethods[] = {
    binding::method<&throwing_method, kThrowingMethod>(),
    binding::method<&throwing_static, kThrowingStatic>(),
};
// Only `settable` names a setter, so assigning to `getter` does not reach throwing_setter.
constexpr binding::GetterDef kThrowingGetters[] = {
    binding::getter<&throwing_getter>("getter"),
    binding::property<&throwing_getter, &throwing_setter>("settable"),
};
// Since tp_iter throws, a for loop never gets as far as tp_iternext; next(p) does. Likewise
// bool(p) takes nb_bool before mp_length, which leaves the length body to len(p). Printing,
// hashing or comparing an instance throws too.
constexpr binding::SlotDef kThrowingSlots[] = {
    slot<Py_tp_new, &throwing_new, kThrowingNew>(),
    slot<Py_tp_call, &throwing_call, kThrowingCall>(),
    slot<Py_tp_repr, &throwing_unary>(),
    slot<Py_tp_str, &throwing_unary>(),
    slot<Py_tp_hash, &throwing_hash>(),
    slot<Py_tp_richcompare, &throwing_compare>(),
    slot<Py_tp_iter, &throwing_unary>(),
    slot<Py_tp_iternext, &throwing_unary>(),
    slot<Py_nb_bool, &throwing_inquiry>(),
    slot<Py_nb_negative, &throwing_unary>(),
    slot<Py_nb_add, &throwing_binary>(),
    slot<Py_nb_power, &throwing_ternary>(),
    slot<Py_mp_subscript, &throwing_binary>(),
    slot<Py_mp_length, &throwing_length>(),
    slot<Py_mp_ass_subscript, &throwing_store>(),
    slot<Py_sq_contains, &throwing_contains>(),
};
constexpr binding::MethodBlock kThrowingBlock{kThrowingMethods, kThrowingGetters, kThrowingSlots};

// constinit has the description initialized at compile time, so it is ready before any dynamic
// initializer runs, including the registration below.
constinit binding::ClassDescription throwing_probe_class = binding::describe_class<ThrowingObject>(
    "ThrowingProbe", "Every entry throws the C++ exception named at construction.", &kThrowingBlock,
    binding::kMappingOnly, nullptr, "_bq_testing");
RegisterProbeClass throwing_probe_record(throwing_probe_class);

}  // namespace
}  // namespace bq::testing
