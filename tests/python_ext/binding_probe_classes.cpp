// Probe classes of the binding kernel: a mutable class with borrow-taking methods, classes
// with item access (sequence and mapping-only), a subclassable base, and an enumeration.
#include <Python.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "binding/arguments.h"
#include "binding/class_description.h"
#include "binding/builders.h"
#include "binding/instance.h"
#include "binding/ref.h"
#include "probe_registry.h"

namespace bq::testing {
namespace {

using binding::BoundArguments;
using binding::function;
using binding::kOptional;
using binding::method;
using binding::Parameter;
using binding::Ref;
using binding::Signature;
using binding::slot;

// ---- BorrowProbe: a counter whose methods borrow it shared or exclusively ----

long long live_counters = 0;  // payloads constructed and not yet destroyed

// Both constructors add one and the destructor takes one away, so a moved-from payload still
// counts until it is destroyed. Creating an object from a temporary counts the temporary and the
// payload moved from it; once the temporary is gone, one remains. Declaring the move constructor
// also removes the implicit copy, so no payload can appear uncounted.
struct Counter {
  long long value = 0;
  explicit Counter(long long start) : value(start) { ++live_counters; }
  Counter(Counter&& other) noexcept : value(other.value) { ++live_counters; }
  ~Counter() { --live_counters; }
};
using CounterObject = binding::MutableInstance<Counter>;

// Declared ahead because the methods name the class for their borrow checks, while its definition
// further down needs the method tables, which in turn need the methods.
extern binding::ClassDescription borrow_probe_class;

// The "0" is only the text of the default. The value used when the argument is left out is the
// initializer in `counter_new`, so the two must be changed together; `kBy` and `counter_increment`
// are paired in the same way.
constexpr Parameter kStart{"start", binding::kPositionalOrKeyword, kOptional, "0"};
constexpr Signature kNewSignature{"BorrowProbe.__new__", binding::kOnly<kStart>};

PyObject* counter_new(PyTypeObject* type, const binding::Arguments<binding::kOnly<kStart>>& bound) {
  long long start = 0;
  if (bound[kStart].given()) {
    start = PyLong_AsLongLong(bound[kStart].object());
    // -1 is both the error result and a valid start, so only a pending exception tells them apart:
    // `BorrowProbe(-1)` passes here and makes a counter at -1.
    if (start == -1 && PyErr_Occurred()) {
      binding::note_while_processing(bound[kStart]);
      return nullptr;
    }
  }
  return binding::create_object_of_type<CounterObject>(type, Counter(start));
}

constexpr Signature kReadSignature{"BorrowProbe.read"};
PyObject* counter_read(PyObject* self, const BoundArguments&) {
  // The borrow lasts as long as this local variable, so it covers the read below and ends on
  // return. An unnamed temporary would give it up at the end of its own statement.
  binding::Borrow borrow = binding::borrow_shared(self, borrow_probe_class);
  if (!borrow) return nullptr;
  return PyLong_FromLongLong(binding::payload_of<CounterObject>(self).value);
}

// read_now(): the value read as a shared borrow lets it be read, without one held.
constexpr Signature kReadNowSignature{"BorrowProbe.read_now"};
PyObject* counter_read_now(PyObject* self, const BoundArguments&) {
  // No Python code runs between this check and the read of the value, so no exclusive borrow can
  // begin in between on this thread.
  if (!binding::readable_now(self, borrow_probe_class)) return nullptr;
  return PyLong_FromLongLong(binding::payload_of<CounterObject>(self).value);
}

constexpr Parameter kBy{"by", binding::kPositionalOrKeyword, kOptional, "1"};
constexpr Signature kIncrementSignature{"BorrowProbe.increment", binding::kOnly<kBy>};
PyObject* counter_increment(PyObject* self, const binding::Arguments<binding::kOnly<kBy>>& bound) {
  // Taken before the argument is converted, so a refused borrow is reported ahead of a bad
  // argument. The conversion may run the argument's `__index__`, and Python code called there
  // finds this counter already exclusively borrowed.
  binding::Borrow borrow = binding::borrow_exclusive(self, borrow_probe_class);
  if (!borrow) return nullptr;
  long long by = 1;
  if (bound[kBy].given()) {
    by = PyLong_AsLongLong(bound[kBy].object());
    if (by == -1 && PyErr_Occurred()) {
      binding::note_while_processing(bound[kBy]);
      return nullptr;
    }
  }
  binding::payload_of<CounterObject>(self).value += by;
  Py_RETURN_NONE;
}

// read_while(callback) / write_while(callback): call back into Python while holding a
// shared / exclusive borrow; return the callback's result.
constexpr Parameter kCallback{"callback"};
constexpr Signature kReadWhileSignature{"BorrowProbe.read_while", binding::kOnly<kCallback>};
constexpr Signature kWriteWhileSignature{"BorrowProbe.write_while", binding::kOnly<kCallback>};

template <bool Exclusive>
PyObject* counter_call_while(PyObject* self,
                             const binding::Arguments<binding::kOnly<kCallback>>& bound) {
  binding::Borrow borrow = Exclusive ? binding::borrow_exclusive(self, borrow_probe_class)
                                     : binding::borrow_shared(self, borrow_probe_class);
  if (!borrow) return nullptr;
  // The borrow is still held while the callback runs, and its destructor ends it whether the
  // callback returns or raises. A null result is passed on with the callback's exception.
  return PyObject_CallNoArgs(bound[kCallback].object());
}

// read_or_abort() / increment_or_abort(): refused borrows abort the call.
constexpr Signature kReadOrAbortSignature{"BorrowProbe.read_or_abort"};
constexpr Signature kIncrementOrAbortSignature{"BorrowProbe.increment_or_abort"};
PyObject* counter_read_or_abort(PyObject* self, const BoundArguments&) {
  // There is no test of the result because a refusal does not come back here. The variable is
  // otherwise unused, but it must stay to hold the borrow during the read.
  binding::Borrow borrow = binding::borrow_shared_or_abort(self, borrow_probe_class);
  return PyLong_FromLongLong(binding::payload_of<CounterObject>(self).value);
}
PyObject* counter_increment_or_abort(PyObject* self, const BoundArguments&) {
  binding::Borrow borrow = binding::borrow_exclusive_or_abort(self, borrow_probe_class);
  binding::payload_of<CounterObject>(self).value += 1;
  Py_RETURN_NONE;
}

PyObject* counter_borrow_state(PyObject* self) {
  // Reads the flag directly without borrowing, so looking at it neither changes it nor can be
  // refused, even inside a `write_while` callback.
  return PyLong_FromSsize_t(reinterpret_cast<CounterObject*>(self)->borrow.state());
}

// A slot that breaks an invariant for negative counters, to exercise the slot guard.
PyObject* counter_repr(PyObject* self) {
  // Takes no borrow, so the text can be had while the counter is exclusively borrowed. A value of
  // 0 gives "BorrowProbe(0)", and -1 takes the throwing path.
  const long long value = binding::payload_of<CounterObject>(self).value;
  if (value < 0) throw std::logic_error("a counter below zero cannot be represented");
  return PyUnicode_FromFormat("BorrowProbe(%lld)", value);
}

// Takes no `self` and reads the shared count, so it needs no live counter; a test can compare the
// count before and after objects are dropped.
PyObject* counter_live_count() { return PyLong_FromLongLong(live_counters); }
constexpr Signature kLiveCountSignature{"BorrowProbe.live_count"};

constexpr binding::MethodDef counter_methods[] = {
    method<&counter_read, kReadSignature>(),
    method<&counter_read_now, kReadNowSignature>(),
    method<&counter_increment, kIncrementSignature>(),
    method<&counter_call_while<false>, kReadWhileSignature>(),
    method<&counter_read_or_abort, kReadOrAbortSignature>(),
    method<&counter_increment_or_abort, kIncrementOrAbortSignature>(),
    method<&counter_live_count, kLiveCountSignature>("Number of counter payloads alive."),
};
constexpr binding::GetterDef counter_getters[] = {
    binding::getter<&counter_borrow_state>("borrow_state", "The raw borrow flag."),
};
constexpr binding::SlotDef counter_slots[] = {
    slot<Py_tp_new, &counter_new, kNewSignature>(),
    slot<Py_tp_repr, &counter_repr>(),
};
constexpr binding::MethodBlock counter_block{counter_methods, counter_getters, counter_slots};

// A second block registered from elsewhere, as a later file would add methods to a class.
constexpr binding::MethodDef counter_more_methods[] = {
    method<&counter_call_while<true>, kWriteWhileSignature>()};
constexpr binding::MethodBlock counter_more_block{counter_more_methods, {}, {}};

// Only the first block is named here; `write_while` comes from the second, attached by the record
// below. Constant initialization makes the description complete before that record's constructor
// receives it.
constinit binding::ClassDescription borrow_probe_class = binding::describe_class<CounterObject>(
    "BorrowProbe", "A counter for borrow tests.", &counter_block, 0, nullptr, "_bq_testing");
binding::RegisterMethodBlock counter_more_record(borrow_probe_class, counter_more_block);

// class_check_probe(obj): the class check against BorrowProbe.
constexpr Parameter kCheckedObject{"obj"};
constexpr Signature kClassCheckSignature{"class_check_probe", binding::kOnly<kCheckedObject>};
PyObject* class_check_probe(const binding::Arguments<binding::kOnly<kCheckedObject>>& bound) {
  // The outcome is True or an exception, never False: a failed check returns null with the error
  // it left.
  if (!binding::class_check(bound[kCheckedObject].object(), borrow_probe_class)) return nullptr;
  Py_RETURN_TRUE;
}

// ---- SequenceProbe and MappingProbe: item access by key, key * 10 below a length ----

using LengthObject = binding::ImmutableInstance<Py_ssize_t>;

PyObject* length_subscript(PyObject* self, PyObject* key) {
  // Naming IndexError makes an integer too large for `Py_ssize_t` raise it instead of being
  // clipped to the nearest limit.
  const Py_ssize_t index = PyNumber_AsSsize_t(key, PyExc_IndexError);
  if (index == -1 && PyErr_Occurred()) return nullptr;
  // Negative keys are not counted from the end. With length 3, key 2 gives 20, while 3 and -1 both
  // raise IndexError; -1 gets this far because the conversion left no exception.
  if (index < 0 || index >= binding::payload_of<LengthObject>(self)) {
    PyErr_SetString(PyExc_IndexError, "index out of range");
    return nullptr;
  }
  return PyLong_FromSsize_t(index * 10);
}

constexpr binding::SlotDef length_slots[] = {slot<Py_mp_subscript, &length_subscript>()};
constexpr binding::MethodBlock length_block{{}, {}, length_slots};

constinit binding::ClassDescription sequence_probe_class = binding::describe_class<LengthObject>(
    "SequenceProbe", "", &length_block, 0, nullptr, "_bq_testing");
// Shares its payload type and method block with `SequenceProbe`, so a difference in how the two
// behave comes from the `kMappingOnly` flag.
constinit binding::ClassDescription mapping_probe_class = binding::describe_class<LengthObject>(
    "MappingProbe", "", &length_block, binding::kMappingOnly, nullptr, "_bq_testing");

constexpr Parameter kLength{"length"};
constexpr Signature kMakeSequenceSignature{"make_sequence_probe", binding::kOnly<kLength>};
constexpr Signature kMakeMappingSignature{"make_mapping_probe", binding::kOnly<kLength>};

// The class is a template argument, so each probe function is its own instantiation with the class
// fixed at compile time. The length's sign is not checked: a negative length makes an object that
// refuses every key.
template <binding::ClassDescription& Cls>
PyObject* make_length_object(const binding::Arguments<binding::kOnly<kLength>>& bound) {
  const Py_ssize_t length = PyNumber_AsSsize_t(bound[kLength].object(), PyExc_OverflowError);
  if (length == -1 && PyErr_Occurred()) {
    binding::note_while_processing(bound[kLength]);
    return nullptr;
  }
  return binding::new_object<LengthObject>(Cls, Py_ssize_t{length});
}

// ---- BaseProbe (subclassable, no module) and DerivedProbe (its subclass) ----

using EmptyObject = binding::MutableInstance<binding::NoPayload>;

constexpr Signature kBaseNewSignature{"BaseProbe.__new__"};
PyObject* empty_new(PyTypeObject* type, const BoundArguments&) {
  // Uses the type Python passed in, not `base_probe_class`, so that a call through a subclass
  // makes an instance of that subclass.
  return binding::create_object_of_type<EmptyObject>(type, binding::NoPayload{});
}
constexpr binding::SlotDef base_slots[] = {slot<Py_tp_new, &empty_new, kBaseNewSignature>()};
constexpr binding::MethodBlock base_block{{}, {}, base_slots};

constinit binding::ClassDescription base_probe_class = binding::describe_class<EmptyObject>(
    "BaseProbe", "", &base_block, binding::kSubclassable, nullptr, nullptr);
// Has no method block of its own and uses the same object layout as its base. The flags are 0, so
// unlike `BaseProbe` it is not marked subclassable.
constinit binding::ClassDescription derived_probe_class =
    binding::describe_class<EmptyObject>("DerivedProbe", " A derived class.\n\nMore text.", nullptr,
                                         0, &base_probe_class, "_bq_testing");

// ---- ColorProbe: an enumeration ----

using ColorObject = binding::ImmutableInstance<std::uint8_t>;
constexpr const char* kColorNames[] = {"RED", "GREEN", "BLUE"};
constinit binding::ObjectCell color_cells[3];
// The names, the count and the cells must agree: a fourth color needs a fourth name, a count of 4
// and an array of four cells.
constexpr binding::EnumerationMembers kColorMembers{kColorNames, 3, color_cells};

PyObject* color_int(PyObject* self) {
  return PyLong_FromLong(binding::payload_of<ColorObject>(self));
}
constexpr binding::SlotDef color_slots[] = {slot<Py_nb_int, &color_int>()};
constexpr binding::MethodBlock color_block{{}, {}, color_slots};

constinit binding::ClassDescription color_probe_class = binding::describe_enumeration<ColorObject>(
    "ColorProbe", "An enumeration.", &color_block, &kColorMembers);

constexpr Parameter kMemberValue{"value"};
constexpr Signature kColorMemberSignature{"color_member", binding::kOnly<kMemberValue>};
PyObject* color_member(const binding::Arguments<binding::kOnly<kMemberValue>>& bound) {
  const long value = PyLong_AsLong(bound[kMemberValue].object());
  if (value == -1 && PyErr_Occurred()) return nullptr;
  // Keeps the cast below from wrapping: 256 would turn into 0 and pass for another value. The
  // check is on the range of the payload type, not on the number of members, so 3 to 255 still go
  // on to `enum_member`.
  if (value < 0 || value > 255) {
    PyErr_SetString(PyExc_ValueError, "not a member value");
    return nullptr;
  }
  return binding::enum_member(color_probe_class, static_cast<std::uint8_t>(value));
}

RegisterProbe class_check_probe_record(function<&class_check_probe, kClassCheckSignature>());
RegisterProbe make_sequence_probe_record(
    function<&make_length_object<sequence_probe_class>, kMakeSequenceSignature>());
RegisterProbe make_mapping_probe_record(
    function<&make_length_object<mapping_probe_class>, kMakeMappingSignature>());
RegisterProbe color_member_record(function<&color_member, kColorMemberSignature>());
RegisterProbeClass borrow_probe_record(borrow_probe_class);
RegisterProbeClass sequence_probe_record(sequence_probe_class);
RegisterProbeClass mapping_probe_record(mapping_probe_class);
RegisterProbeClass base_probe_record(base_probe_class);
RegisterProbeClass derived_probe_record(derived_probe_class);
RegisterProbeClass color_probe_record(color_probe_class);

}  // namespace
}  // namespace bq::testing
