// Probe classes of the binding kernel: a mutable class with borrow-taking methods, classes
// with item access (sequence and mapping-only), a subclassable base, and an enumeration.
#include <Python.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "binding/arguments.h"
#include "binding/class_description.h"
#include "binding/guard.h"
#include "binding/instance.h"
#include "binding/ref.h"
#include "probe_registry.h"

namespace bq::testing {
namespace {

using binding::BoundArguments;
using binding::kOptional;
using binding::Parameter;
using binding::Ref;
using binding::Signature;

template <auto Function>
void* slot() {
  return reinterpret_cast<void*>(binding::guarded<Function>);
}

// ---- BorrowProbe: a counter whose methods borrow it shared or exclusively ----

long long live_counters = 0;  // payloads constructed and not yet destroyed

struct Counter {
  long long value = 0;
  explicit Counter(long long start) : value(start) { ++live_counters; }
  Counter(Counter&& other) noexcept : value(other.value) { ++live_counters; }
  ~Counter() { --live_counters; }
};
using CounterObject = binding::MutableInstance<Counter>;

extern binding::ClassDescription borrow_probe_class;

constexpr Parameter kStartParameters[] = {{"start", binding::kPositionalOrKeyword, kOptional}};
constexpr Signature kNewSignature{"BorrowProbe.__new__", kStartParameters};

PyObject* counter_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  BoundArguments bound;
  if (!binding::bind_arguments(kNewSignature, args, kwargs, bound)) return nullptr;
  long long start = 0;
  if (bound.given(0)) {
    start = PyLong_AsLongLong(bound[0]);
    if (start == -1 && PyErr_Occurred()) {
      binding::note_while_processing("start");
      return nullptr;
    }
  }
  return binding::create_object_of_type<CounterObject>(type, Counter(start));
}

constexpr Signature kReadSignature{"BorrowProbe.read"};
PyObject* counter_read(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  BoundArguments bound;
  if (!binding::bind_arguments(kReadSignature, args, nargs, kwnames, bound)) return nullptr;
  binding::Borrow borrow = binding::borrow_shared(self, borrow_probe_class);
  if (!borrow) return nullptr;
  return PyLong_FromLongLong(binding::payload_of<CounterObject>(self).value);
}

constexpr Parameter kIncrementParameters[] = {{"by", binding::kPositionalOrKeyword, kOptional}};
constexpr Signature kIncrementSignature{"BorrowProbe.increment", kIncrementParameters};
PyObject* counter_increment(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  BoundArguments bound;
  if (!binding::bind_arguments(kIncrementSignature, args, nargs, kwnames, bound)) return nullptr;
  binding::Borrow borrow = binding::borrow_exclusive(self, borrow_probe_class);
  if (!borrow) return nullptr;
  long long by = 1;
  if (bound.given(0)) {
    by = PyLong_AsLongLong(bound[0]);
    if (by == -1 && PyErr_Occurred()) {
      binding::note_while_processing("by");
      return nullptr;
    }
  }
  binding::payload_of<CounterObject>(self).value += by;
  Py_RETURN_NONE;
}

// read_while(callback) / write_while(callback): call back into Python while holding a
// shared / exclusive borrow; return the callback's result.
constexpr Parameter kCallbackParameters[] = {{"callback"}};
constexpr Signature kReadWhileSignature{"BorrowProbe.read_while", kCallbackParameters};
constexpr Signature kWriteWhileSignature{"BorrowProbe.write_while", kCallbackParameters};

template <const Signature& Sig, bool Exclusive>
PyObject* counter_call_while(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  BoundArguments bound;
  if (!binding::bind_arguments(Sig, args, nargs, kwnames, bound)) return nullptr;
  binding::Borrow borrow =
      Exclusive ? binding::borrow_exclusive(self, borrow_probe_class) : binding::borrow_shared(self, borrow_probe_class);
  if (!borrow) return nullptr;
  return PyObject_CallNoArgs(bound[0]);
}

// read_or_abort() / increment_or_abort(): refused borrows abort the call.
constexpr Signature kReadOrAbortSignature{"BorrowProbe.read_or_abort"};
constexpr Signature kIncrementOrAbortSignature{"BorrowProbe.increment_or_abort"};
PyObject* counter_read_or_abort(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  BoundArguments bound;
  if (!binding::bind_arguments(kReadOrAbortSignature, args, nargs, kwnames, bound)) return nullptr;
  binding::Borrow borrow = binding::borrow_shared_or_abort(self, borrow_probe_class);
  return PyLong_FromLongLong(binding::payload_of<CounterObject>(self).value);
}
PyObject* counter_increment_or_abort(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  BoundArguments bound;
  if (!binding::bind_arguments(kIncrementOrAbortSignature, args, nargs, kwnames, bound)) return nullptr;
  binding::Borrow borrow = binding::borrow_exclusive_or_abort(self, borrow_probe_class);
  binding::payload_of<CounterObject>(self).value += 1;
  Py_RETURN_NONE;
}

PyObject* counter_borrow_state(PyObject* self, void*) {
  return PyLong_FromSsize_t(reinterpret_cast<CounterObject*>(self)->borrow.state());
}

// A slot that breaks an invariant for negative counters, to exercise the slot guard.
PyObject* counter_repr(PyObject* self) {
  const long long value = binding::payload_of<CounterObject>(self).value;
  if (value < 0) throw std::logic_error("a counter below zero cannot be represented");
  return PyUnicode_FromFormat("BorrowProbe(%lld)", value);
}

PyObject* counter_live_count(PyObject*, PyObject*) { return PyLong_FromLongLong(live_counters); }

PyMethodDef counter_methods[] = {
    {"read", entry<&counter_read>(), kFastcall, "read($self)\n--\n\n"},
    {"increment", entry<&counter_increment>(), kFastcall, "increment($self, by=1)\n--\n\n"},
    {"read_while", entry<&counter_call_while<kReadWhileSignature, false>>(), kFastcall,
     "read_while($self, callback)\n--\n\n"},
    {"read_or_abort", entry<&counter_read_or_abort>(), kFastcall, "read_or_abort($self)\n--\n\n"},
    {"increment_or_abort", entry<&counter_increment_or_abort>(), kFastcall, "increment_or_abort($self)\n--\n\n"},
    {"live_count", reinterpret_cast<PyCFunction>(binding::guarded<&counter_live_count>), METH_NOARGS | METH_STATIC,
     "live_count()\n--\n\nNumber of counter payloads alive."},
    {nullptr, nullptr, 0, nullptr},
};
PyGetSetDef counter_getsets[] = {
    {"borrow_state", binding::guarded<&counter_borrow_state>, nullptr, "The raw borrow flag.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyType_Slot counter_slots[] = {
    {Py_tp_new, slot<&counter_new>()},
    {Py_tp_repr, slot<&counter_repr>()},
    {0, nullptr},
};
const binding::MethodBlock counter_block{counter_methods, counter_getsets, counter_slots};

// A second block registered from elsewhere, as a later file would add methods to a class.
PyMethodDef counter_more_methods[] = {
    {"write_while", entry<&counter_call_while<kWriteWhileSignature, true>>(), kFastcall,
     "write_while($self, callback)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};
const binding::MethodBlock counter_more_block{counter_more_methods, nullptr, nullptr};

constinit binding::ClassDescription borrow_probe_class = binding::describe_class<CounterObject>(
    "BorrowProbe", "BorrowProbe(start=0)\n--\n\nA counter for borrow tests.", &counter_block, 0, nullptr,
    "_bq_testing");
binding::RegisterMethodBlock counter_more_record(borrow_probe_class, counter_more_block);

// class_check_probe(obj): the class check against BorrowProbe.
constexpr Parameter kObjParameters[] = {{"obj"}};
constexpr Signature kClassCheckSignature{"class_check_probe", kObjParameters};
PyObject* class_check_probe(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  BoundArguments bound;
  if (!binding::bind_arguments(kClassCheckSignature, args, nargs, kwnames, bound)) return nullptr;
  if (!binding::class_check(bound[0], borrow_probe_class)) return nullptr;
  Py_RETURN_TRUE;
}

// ---- SequenceProbe and MappingProbe: item access by key, key * 10 below a length ----

using LengthObject = binding::ImmutableInstance<Py_ssize_t>;

PyObject* length_subscript(PyObject* self, PyObject* key) {
  const Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
  if (index == -1 && PyErr_Occurred()) return nullptr;
  if (index < 0 || index >= binding::payload_of<LengthObject>(self)) {
    PyErr_SetString(PyExc_IndexError, "index out of range");
    return nullptr;
  }
  return PyLong_FromSsize_t(index * 10);
}

PyType_Slot length_slots[] = {{Py_mp_subscript, slot<&length_subscript>()}, {0, nullptr}};
const binding::MethodBlock length_block{nullptr, nullptr, length_slots};

constinit binding::ClassDescription sequence_probe_class =
    binding::describe_class<LengthObject>("SequenceProbe", "", &length_block, 0, nullptr, "_bq_testing");
constinit binding::ClassDescription mapping_probe_class = binding::describe_class<LengthObject>(
    "MappingProbe", "", &length_block, binding::kMappingOnly, nullptr, "_bq_testing");

constexpr Parameter kLengthParameters[] = {{"length"}};
constexpr Signature kMakeSequenceSignature{"make_sequence_probe", kLengthParameters};
constexpr Signature kMakeMappingSignature{"make_mapping_probe", kLengthParameters};

template <const Signature& Sig, binding::ClassDescription& Cls>
PyObject* make_length_object(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  BoundArguments bound;
  if (!binding::bind_arguments(Sig, args, nargs, kwnames, bound)) return nullptr;
  const Py_ssize_t length = PyNumber_AsSsize_t(bound[0], PyExc_OverflowError);
  if (length == -1 && PyErr_Occurred()) {
    binding::note_while_processing("length");
    return nullptr;
  }
  return binding::new_object<LengthObject>(Cls, Py_ssize_t{length});
}

// ---- BaseProbe (subclassable, no module) and DerivedProbe (its subclass) ----

using EmptyObject = binding::MutableInstance<binding::NoPayload>;

PyObject* empty_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static constexpr Signature kSignature{"BaseProbe.__new__"};
  BoundArguments bound;
  if (!binding::bind_arguments(kSignature, args, kwargs, bound)) return nullptr;
  return binding::create_object_of_type<EmptyObject>(type, binding::NoPayload{});
}
PyType_Slot base_slots[] = {{Py_tp_new, slot<&empty_new>()}, {0, nullptr}};
const binding::MethodBlock base_block{nullptr, nullptr, base_slots};

constinit binding::ClassDescription base_probe_class =
    binding::describe_class<EmptyObject>("BaseProbe", "", &base_block, binding::kSubclassable, nullptr, nullptr);
constinit binding::ClassDescription derived_probe_class = binding::describe_class<EmptyObject>(
    "DerivedProbe", " A derived class.\n\nMore text.", nullptr, 0, &base_probe_class, "_bq_testing");

// ---- ColorProbe: an enumeration ----

using ColorObject = binding::ImmutableInstance<std::uint8_t>;
constexpr const char* kColorNames[] = {"RED", "GREEN", "BLUE"};
constinit binding::ObjectCell color_cells[3];
constexpr binding::EnumerationMembers kColorMembers{kColorNames, 3, color_cells};

PyObject* color_int(PyObject* self) { return PyLong_FromLong(binding::payload_of<ColorObject>(self)); }
PyType_Slot color_slots[] = {{Py_nb_int, slot<&color_int>()}, {0, nullptr}};
const binding::MethodBlock color_block{nullptr, nullptr, color_slots};

constinit binding::ClassDescription color_probe_class =
    binding::describe_enumeration<ColorObject>("ColorProbe", "An enumeration.", &color_block, &kColorMembers);

constexpr Parameter kValueParameters[] = {{"value"}};
constexpr Signature kColorMemberSignature{"color_member", kValueParameters};
PyObject* color_member(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  BoundArguments bound;
  if (!binding::bind_arguments(kColorMemberSignature, args, nargs, kwnames, bound)) return nullptr;
  const long value = PyLong_AsLong(bound[0]);
  if (value == -1 && PyErr_Occurred()) return nullptr;
  if (value < 0 || value > 255) {
    PyErr_SetString(PyExc_ValueError, "not a member value");
    return nullptr;
  }
  return binding::enum_member(color_probe_class, static_cast<std::uint8_t>(value));
}

PyMethodDef class_check_probe_def{"class_check_probe", entry<&class_check_probe>(), kFastcall,
                                  "class_check_probe(obj)\n--\n\n"};
PyMethodDef make_sequence_probe_def{"make_sequence_probe",
                                    entry<&make_length_object<kMakeSequenceSignature, sequence_probe_class>>(),
                                    kFastcall, "make_sequence_probe(length)\n--\n\n"};
PyMethodDef make_mapping_probe_def{"make_mapping_probe",
                                   entry<&make_length_object<kMakeMappingSignature, mapping_probe_class>>(),
                                   kFastcall, "make_mapping_probe(length)\n--\n\n"};
PyMethodDef color_member_def{"color_member", entry<&color_member>(), kFastcall, "color_member(value)\n--\n\n"};

RegisterProbe class_check_probe_record(class_check_probe_def);
RegisterProbe make_sequence_probe_record(make_sequence_probe_def);
RegisterProbe make_mapping_probe_record(make_mapping_probe_def);
RegisterProbe color_member_record(color_member_def);
RegisterProbeClass borrow_probe_record(borrow_probe_class);
RegisterProbeClass sequence_probe_record(sequence_probe_class);
RegisterProbeClass mapping_probe_record(mapping_probe_class);
RegisterProbeClass base_probe_record(base_probe_class);
RegisterProbeClass derived_probe_record(derived_probe_class);
RegisterProbeClass color_probe_record(color_probe_class);

}  // namespace
}  // namespace bq::testing
