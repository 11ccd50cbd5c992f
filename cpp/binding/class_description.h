// Static descriptions of the extension's classes and the one-time creation of their class
// objects (heap types built from PyType_Spec).
//
// A class is described once, constant-initialised, next to its payload type:
//
//   using ExpressionObject = ImmutableInstance<LocatedExpr>;        // binding/instance.h
//   constinit ClassDescription expression_class =
//       describe_class<ExpressionObject>("Expression", "The documentation.", &fixed_block);
//
// Its methods, getters and slots come from the fixed block and from any number of blocks that
// other files register at load time (each entry made by a builder of binding/builders.h):
//
//   static RegisterMethodBlock more_methods(expression_class, extra_block);
//
// The class object is created on first request (module assembly, object creation, class
// check or enumeration member lookup) and kept for the life of the process. Every class gets
// the garbage collector's flag with the shared traverse and clear slots, no instance
// dictionary and no weak-reference slot; a class whose blocks define no `Py_tp_new` is not
// instantiable from Python. A class with a constructor gets its text signature from the
// constructor's `Signature` ("Expression(obj)\n--\n\n" before the documentation). A non-mapping
// class with `Py_mp_subscript` also gets `sq_item`.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "binding/borrow.h"
#include "binding/definitions.h"
#include "binding/load_list.h"
#include "binding/once_cell.h"

namespace bq::binding {

// One block of a class's tables; any of them may be empty.
struct MethodBlock {
  std::span<const MethodDef> methods;
  std::span<const GetterDef> getters;
  std::span<const SlotDef> slots;
};

struct MethodBlockNode {
  const MethodBlock* block = nullptr;
  MethodBlockNode* next = nullptr;
};

enum ClassFlag : unsigned {
  kMappingOnly = 1u << 0,   // item access through the mapping protocol only
  kSubclassable = 1u << 1,  // Python classes may derive from it
  // Its objects hold no Python object, so they can be in no reference cycle: the class is
  // left out of the cycle collector, whose header, tracking and walks a model written in a
  // loop would pay on each of millions of objects. Not with kSubclassable (a Python subclass
  // may hold objects).
  kHoldsNoObjects = 1u << 2,
};

// Members of an enumeration class, in value order (value i is names[i]).
struct EnumerationMembers {
  const char* const* names = nullptr;
  std::size_t count = 0;
  ObjectCell* cells = nullptr;  // one per member: the single shared member object
};

struct ClassDescription {
  const char* name = nullptr;        // Python class name
  const char* module = nullptr;      // "brevanquist", or nullptr for none
  const char* doc = "";              // the documentation, without a text signature
  ClassDescription* base = nullptr;  // nullptr: the interpreter's `object`
  unsigned flags = 0;
  Py_ssize_t basicsize = 0;
  destructor dealloc = nullptr;
  BorrowFlag* (*borrow_flag)(PyObject*) = nullptr;                // nullptr for immutable classes
  void (*write_member_value)(PyObject*, std::uint8_t) = nullptr;  // enumerations only
  const MethodBlock* fixed_block = nullptr;
  const EnumerationMembers* members = nullptr;
  LoadList<MethodBlockNode> registered_blocks;
  ObjectCell type_cell;

  bool is_mutable() const { return borrow_flag != nullptr; }
};

// Pushes a block onto a class's list at load time (use as a namespace-scope static object).
class RegisterMethodBlock {
 public:
  RegisterMethodBlock(ClassDescription& cls, const MethodBlock& block) : node_{&block, nullptr} {
    cls.registered_blocks.push(&node_);
  }
  RegisterMethodBlock(ClassDescription& cls,
                      const MethodBlock&& block) = delete;  // the block must outlive it

 private:
  MethodBlockNode node_;
};

// The roads below take once the class object exists, read inline (every method call checks
// and borrows its receiver); these make it on the first request, or refuse an object.
PyTypeObject* make_class_object(ClassDescription& cls);
PyTypeObject* make_class_object_or_abort(ClassDescription& cls);
bool class_check_slow_road(PyObject* object, ClassDescription& cls);

// The class object (borrowed), created on first request; nullptr with a Python error set
// when it cannot be created.
inline PyTypeObject* class_object(ClassDescription& cls) {
  if (PyObject* existing = cls.type_cell.get()) [[likely]]
    return reinterpret_cast<PyTypeObject*>(existing);
  return make_class_object(cls);
}

// The same for callers that cannot return the error: the Python error is reported as
// unraisable and the call aborts with "failed to create type object for `<name>`".
inline PyTypeObject* class_object_or_abort(ClassDescription& cls) {
  if (PyObject* existing = cls.type_cell.get()) [[likely]]
    return reinterpret_cast<PyTypeObject*>(existing);
  return make_class_object_or_abort(cls);
}

// True when `object` is an instance of the class or of a subclass. Otherwise sets the
// built-in TypeError "'<type>' object is not an instance of '<Class>'" ("'None' is not an
// instance of '<Class>'" for None) and returns false.
inline bool class_check(PyObject* object, ClassDescription& cls) {
  PyObject* type = cls.type_cell.get();
  if (type != nullptr && PyObject_TypeCheck(object, reinterpret_cast<PyTypeObject*>(type)))
      [[likely]]
    return true;
  return class_check_slow_road(object, cls);
}

// The shared member object of an enumeration class (new reference), or nullptr with the
// allocation error set. A class that cannot be created aborts the call (as for
// `class_object_or_abort`); a value outside the enumeration is a broken invariant.
PyObject* enum_member(ClassDescription& cls, std::uint8_t value);

// The value of a member object of an enumeration class (the caller has checked the class).
std::uint8_t enum_value(PyObject* member);

// Takes a shared or exclusive borrow of an object of a mutable class (or of a subclass);
// on refusal sets the built-in RuntimeError and returns an empty borrow. An object of an
// immutable class needs no borrow: the result is an engaged borrow that guards nothing.
Borrow borrow_shared(PyObject* object, const ClassDescription& cls);
Borrow borrow_exclusive(PyObject* object, const ClassDescription& cls);

// Whether `object` (of `cls` or a subclass) may be read now, as a shared borrow would let it be:
// false while it is exclusively borrowed (`readable_now` then sets the shared borrow's refusal as
// `borrow_shared` would). For a read that ends before the caller runs Python code or lets the
// interpreter lock go: no exclusive borrow can begin meanwhile, so the read holds no borrow, and
// is spared its reference, its flag updates and its release (an operand read in a loop's row).
inline bool exclusively_borrowed(PyObject* object, const ClassDescription& cls) {
  return cls.is_mutable() && cls.borrow_flag(object)->state() == BorrowFlag::kExclusive;
}
inline bool readable_now(PyObject* object, const ClassDescription& cls) {
  if (!exclusively_borrowed(object, cls)) [[likely]]
    return true;
  raise_borrow_error(BorrowError::kMutablyBorrowed);
  return false;
}

// The same where a refused borrow is a broken invariant rather than a user's error: the call
// aborts with the refusal text alone ("Already mutably borrowed" / "Already borrowed"), which
// reaches Python as the panic exception.
Borrow borrow_shared_or_abort(PyObject* object, const ClassDescription& cls);
Borrow borrow_exclusive_or_abort(PyObject* object, const ClassDescription& cls);

// The traverse and clear slots every class shares: they visit nothing of the payload and
// forward to the nearest base class whose slot is a different function.
int class_traverse_slot(PyObject* self, visitproc visit, void* arg);
int class_clear_slot(PyObject* self);

}  // namespace bq::binding
