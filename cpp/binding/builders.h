// The one way to define what the interpreter calls: a module function, a method, a getter, a
// type slot or a module's execution slot. Each builder applies the boundary guard (a C++
// exception becomes the panic exception, binding/guard.h), takes the calling convention from
// the C++ function's type and, for functions that take arguments, binds them with the given
// `Signature` before the body runs; the same signature writes the text signature
// (binding/signature_text.h). The registries and class blocks accept only what these return.
//
//   constexpr Parameter kRollOperand{"x"}, kRollShift{"shift"};
//   constexpr Parameter kRollAxis{"axis", kKeywordOnly, kOptional};
//   constexpr ParameterList kRollParameters{kRollOperand, kRollShift, kRollAxis};
//   constexpr Signature kRoll{"roll", kRollParameters};
//   PyObject* roll(const Arguments<kRollParameters>& bound);   // reads bound[kRollAxis], ...
//   RegisterFunction roll_record("", function<&roll, kRoll>("Rolls ..."));
//
//   constexpr MethodDef expression_methods[] = {method<&expression_name, kName>()};
//   constexpr GetterDef expression_getters[] = {getter<&expression_kind>("kind", "The kind.")};
//   constexpr SlotDef expression_slots[] = {slot<Py_tp_repr, &expression_repr>(),
//                                           slot<Py_tp_new, &expression_new, kExpressionNew>()};
//
// Bodies and what they become (`A` is `Arguments<list>` of the signature's parameter list, or
// `BoundArguments` for a body that reads no named argument, only `*args` or nothing):
//   function  PyObject* f(const A&)                          positional and keyword arguments
//             PyObject* f()                                  no arguments (an empty signature)
//   method    PyObject* f(PyObject* self, const A&)          the same, on an instance
//             PyObject* f(PyObject* self)
//             PyObject* f(const A&), PyObject* f()           a static method
//   getter    PyObject* f(PyObject* self)
//   property  a getter and int f(PyObject* self, PyObject* value) (nullptr value for `del`)
//   slot      the slot's own C type (reprfunc for Py_tp_repr, ...); a constructor is
//             PyObject* f(PyTypeObject* type, const A&) and a call slot
//             PyObject* f(PyObject* self, const A&), each with its signature.
//   module_exec  int f(PyObject* module)
// A body whose `Arguments` list is not its signature's does not compile.
#pragma once

#include <Python.h>

#include <type_traits>

#include "binding/arguments.h"
#include "binding/definitions.h"
#include "binding/guard.h"

namespace bq::binding {
namespace detail {

// Whether a body reading `Bound` reads the arguments its signature binds: `Arguments` of the
// signature's very parameter list, or `BoundArguments`, which reads no named argument at all.
template <class Bound>
constexpr bool reads_its_signature(const Signature& signature) {
  if constexpr (std::is_same_v<Bound, BoundArguments>) {
    return true;
  } else {
    return Bound::kParameters.size() == signature.parameters.size() &&
           (signature.parameters.empty() ||
            Bound::kParameters.data() == signature.parameters.data());
  }
}

// The shapes a function or method body may have.
template <class Body>
struct BodyShape {
  static constexpr bool kKnown = false;
};
template <class Bound>
struct BodyShape<PyObject* (*)(const Bound&)> {
  static constexpr bool kKnown = std::is_base_of_v<BoundArguments, Bound>;
  static constexpr bool kSelf = false, kBinds = true;
  using Read = Bound;
};
template <class Bound>
struct BodyShape<PyObject* (*)(PyObject*, const Bound&)> {
  static constexpr bool kKnown = std::is_base_of_v<BoundArguments, Bound>;
  static constexpr bool kSelf = true, kBinds = true;
  using Read = Bound;
};
template <>
struct BodyShape<PyObject* (*)()> {
  static constexpr bool kKnown = true, kSelf = false, kBinds = false;
};
template <>
struct BodyShape<PyObject* (*)(PyObject*)> {
  static constexpr bool kKnown = true, kSelf = true, kBinds = false;
};

// A constructor: PyObject* f(PyTypeObject* type, const A&).
template <class Body>
struct ConstructorShape {
  static constexpr bool kKnown = false;
};
template <class Bound>
struct ConstructorShape<PyObject* (*)(PyTypeObject*, const Bound&)> {
  static constexpr bool kKnown = std::is_base_of_v<BoundArguments, Bound>;
  using Read = Bound;
};

// The only casts of entry points to the interpreter's table types.
template <auto Entry>
PyCFunction as_method_pointer() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Entry));
}
template <auto Entry>
void* as_slot_pointer() {
  return reinterpret_cast<void*>(Entry);
}

// Entry points in the interpreter's calling conventions around a body.
template <auto Body, const Signature& Sig>
struct Entry {
  static PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
    typename BodyShape<decltype(Body)>::Read bound;
    if (!bind_vectorcall<Sig>(args, nargs, kwnames, bound)) return nullptr;
    if constexpr (BodyShape<decltype(Body)>::kSelf) {
      return Body(self, bound);
    } else {
      return Body(bound);
    }
  }
  static PyObject* noargs(PyObject* self, PyObject*) {
    if constexpr (BodyShape<decltype(Body)>::kSelf) {
      return Body(self);
    } else {
      return Body();
    }
  }
  static PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    typename ConstructorShape<decltype(Body)>::Read bound;
    if (!bind_arguments(Sig, args, kwargs, bound)) return nullptr;
    return Body(type, bound);
  }
  static PyObject* call(PyObject* self, PyObject* args, PyObject* kwargs) {
    typename BodyShape<decltype(Body)>::Read bound;
    if (!bind_arguments(Sig, args, kwargs, bound)) return nullptr;
    return Body(self, bound);
  }
};

template <auto Body>
struct GetterEntry {
  static PyObject* get(PyObject* self, void*) { return Body(self); }
};

// A setter body receives the new value, or nullptr for `del`.
template <auto Body>
struct SetterEntry {
  static int set(PyObject* self, PyObject* value, void*) { return Body(self, value); }
};

// The C type of each type slot a builder may fill.
template <int Id>
struct SlotType {
  static_assert(
      Id < 0,
      "no builder for this slot: add its C type to SlotType (the class description itself "
      "provides Py_tp_methods, Py_tp_getset, Py_tp_doc, Py_tp_dealloc, Py_tp_traverse, "
      "Py_tp_clear)");
};
#define BQ_SLOT_TYPE(id, type) \
  template <>                  \
  struct SlotType<id> {        \
    using Type = type;         \
  };
BQ_SLOT_TYPE(Py_tp_repr, reprfunc)
BQ_SLOT_TYPE(Py_tp_str, reprfunc)
BQ_SLOT_TYPE(Py_tp_hash, hashfunc)
BQ_SLOT_TYPE(Py_tp_richcompare, richcmpfunc)
BQ_SLOT_TYPE(Py_tp_iter, getiterfunc)
BQ_SLOT_TYPE(Py_tp_iternext, iternextfunc)
BQ_SLOT_TYPE(Py_tp_getattro, getattrofunc)
BQ_SLOT_TYPE(Py_nb_bool, inquiry)
BQ_SLOT_TYPE(Py_nb_int, unaryfunc)
BQ_SLOT_TYPE(Py_nb_float, unaryfunc)
BQ_SLOT_TYPE(Py_nb_index, unaryfunc)
BQ_SLOT_TYPE(Py_nb_negative, unaryfunc)
BQ_SLOT_TYPE(Py_nb_positive, unaryfunc)
BQ_SLOT_TYPE(Py_nb_absolute, unaryfunc)
BQ_SLOT_TYPE(Py_nb_invert, unaryfunc)
BQ_SLOT_TYPE(Py_nb_add, binaryfunc)
BQ_SLOT_TYPE(Py_nb_subtract, binaryfunc)
BQ_SLOT_TYPE(Py_nb_inplace_add, binaryfunc)
BQ_SLOT_TYPE(Py_nb_inplace_subtract, binaryfunc)
BQ_SLOT_TYPE(Py_nb_multiply, binaryfunc)
BQ_SLOT_TYPE(Py_nb_true_divide, binaryfunc)
BQ_SLOT_TYPE(Py_nb_floor_divide, binaryfunc)
BQ_SLOT_TYPE(Py_nb_remainder, binaryfunc)
BQ_SLOT_TYPE(Py_nb_matrix_multiply, binaryfunc)
BQ_SLOT_TYPE(Py_nb_and, binaryfunc)
BQ_SLOT_TYPE(Py_nb_or, binaryfunc)
BQ_SLOT_TYPE(Py_nb_xor, binaryfunc)
BQ_SLOT_TYPE(Py_nb_lshift, binaryfunc)
BQ_SLOT_TYPE(Py_nb_rshift, binaryfunc)
BQ_SLOT_TYPE(Py_nb_power, ternaryfunc)
BQ_SLOT_TYPE(Py_mp_subscript, binaryfunc)
BQ_SLOT_TYPE(Py_mp_length, lenfunc)
BQ_SLOT_TYPE(Py_mp_ass_subscript, objobjargproc)
BQ_SLOT_TYPE(Py_sq_length, lenfunc)
BQ_SLOT_TYPE(Py_sq_item, ssizeargfunc)
BQ_SLOT_TYPE(Py_sq_contains, objobjproc)
#undef BQ_SLOT_TYPE

struct Builder {
  template <auto Body, const Signature& Sig, bool Method>
  static constexpr CallableFields callable(const char* doc) {
    using Shape = BodyShape<decltype(Body)>;
    static_assert(Shape::kKnown,
                  "a function body returns PyObject* and takes (const Arguments<list>&) or "
                  "nothing, after `PyObject* self` for an instance method");
    const int static_flag = Method && !Shape::kSelf ? METH_STATIC : 0;
    if constexpr (Shape::kBinds) {
      static_assert(reads_its_signature<typename Shape::Read>(Sig),
                    "the body reads the Arguments of another parameter list than its signature's");
      return {&Sig, &as_method_pointer<guarded<&Entry<Body, Sig>::fastcall>>,
              METH_FASTCALL | METH_KEYWORDS | static_flag, doc, Method && Shape::kSelf};
    } else {
      static_assert(Sig.parameters.empty() && !Sig.variadic(),
                    "a body without BoundArguments takes no arguments: its signature names none");
      return {&Sig, &as_method_pointer<guarded<&Entry<Body, Sig>::noargs>>,
              METH_NOARGS | static_flag, doc, Method && Shape::kSelf};
    }
  }

  template <auto Body, const Signature& Sig>
  static constexpr FunctionDef function(const char* doc) {
    static_assert(!BodyShape<decltype(Body)>::kSelf,
                  "a module function has no receiver: drop `PyObject* self`");
    return FunctionDef(callable<Body, Sig, false>(doc));
  }

  template <auto Body, const Signature& Sig>
  static constexpr MethodDef method(const char* doc) {
    return MethodDef(callable<Body, Sig, true>(doc));
  }

  template <auto Body>
  static constexpr GetterDef getter(const char* name, const char* doc) {
    static_assert(std::is_same_v<decltype(Body), PyObject* (*)(PyObject*)>,
                  "a getter is PyObject* f(PyObject* self)");
    return GetterDef(name, guarded<&GetterEntry<Body>::get>, doc);
  }

  template <auto Get, auto Set>
  static constexpr GetterDef property(const char* name, const char* doc) {
    static_assert(std::is_same_v<decltype(Get), PyObject* (*)(PyObject*)>,
                  "a getter is PyObject* f(PyObject* self)");
    static_assert(std::is_same_v<decltype(Set), int (*)(PyObject*, PyObject*)>,
                  "a setter is int f(PyObject* self, PyObject* value)");
    return GetterDef(name, guarded<&GetterEntry<Get>::get>, doc, guarded<&SetterEntry<Set>::set>);
  }

  template <int Id, auto Body>
  static constexpr SlotDef slot() {
    static_assert(Id != Py_tp_new && Id != Py_tp_call,
                  "a constructor or call slot binds arguments: give its Signature");
    static_assert(std::is_same_v<decltype(Body), typename SlotType<Id>::Type>,
                  "the function does not have the C type of the slot");
    return SlotDef(Id, &as_slot_pointer<guarded<Body>>, nullptr);
  }

  template <int Id, auto Body, const Signature& Sig>
  static constexpr SlotDef slot() {
    if constexpr (Id == Py_tp_new) {
      using Shape = ConstructorShape<decltype(Body)>;
      static_assert(Shape::kKnown,
                    "a constructor is PyObject* f(PyTypeObject* type, const Arguments<list>&)");
      static_assert(reads_its_signature<typename Shape::Read>(Sig),
                    "the body reads the Arguments of another parameter list than its signature's");
      return SlotDef(Id, &as_slot_pointer<guarded<&Entry<Body, Sig>::construct>>, &Sig);
    } else {
      static_assert(Id == Py_tp_call, "only constructor and call slots take a Signature");
      using Shape = BodyShape<decltype(Body)>;
      static_assert(Shape::kKnown && Shape::kSelf && Shape::kBinds,
                    "a call slot is PyObject* f(PyObject* self, const Arguments<list>&)");
      static_assert(reads_its_signature<typename Shape::Read>(Sig),
                    "the body reads the Arguments of another parameter list than its signature's");
      return SlotDef(Id, &as_slot_pointer<guarded<&Entry<Body, Sig>::call>>, &Sig);
    }
  }
};

}  // namespace detail

template <auto Body, const Signature& Sig>
constexpr FunctionDef function(const char* doc = nullptr) {
  return detail::Builder::function<Body, Sig>(doc);
}

template <auto Body, const Signature& Sig>
constexpr MethodDef method(const char* doc = nullptr) {
  return detail::Builder::method<Body, Sig>(doc);
}

template <auto Body>
constexpr GetterDef getter(const char* name, const char* doc = nullptr) {
  return detail::Builder::getter<Body>(name, doc);
}

// A read-write attribute: the getter, and a setter that receives the new value (nullptr for
// `del`) and returns 0, or -1 with the Python error set.
template <auto Get, auto Set>
constexpr GetterDef property(const char* name, const char* doc = nullptr) {
  return detail::Builder::property<Get, Set>(name, doc);
}

template <int Id, auto Body>
constexpr SlotDef slot() {
  return detail::Builder::slot<Id, Body>();
}

template <int Id, auto Body, const Signature& Sig>
constexpr SlotDef slot() {
  return detail::Builder::slot<Id, Body, Sig>();
}

// The execution slot of a module definition (multi-phase initialisation).
template <auto Exec>
PyModuleDef_Slot module_exec() {
  static_assert(std::is_same_v<decltype(Exec), int (*)(PyObject*)>,
                "a module's execution slot is int f(PyObject*)");
  return {Py_mod_exec, detail::as_slot_pointer<detail::guarded<Exec>>()};
}

}  // namespace bq::binding
