// Creation of class objects from their descriptions, class checks and enumeration members.
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "binding/class_description.h"
#include "binding/instance.h"
#include "binding/panic.h"
#include "binding/ref.h"
#include "binding/signature_text.h"

namespace bq::binding {
namespace {

// Item access by position for non-mapping classes: the position becomes an int key.
PyObject* sequence_item_from_subscript(PyObject* self, Py_ssize_t index) {
  binaryfunc subscript =
      Py_TYPE(self)->tp_as_mapping ? Py_TYPE(self)->tp_as_mapping->mp_subscript : nullptr;
  if (subscript == nullptr) {
    PyErr_SetString(PyExc_SystemError, "item access by position without a subscript slot");
    return nullptr;
  }
  Ref key = Ref::steal(PyLong_FromSsize_t(index));
  if (!key) return nullptr;
  return subscript(self, key.get());
}

// The tables of a class, gathered from its fixed block and every registered block. They
// live as long as the class object (for the life of the process), so they are never freed.
struct GatheredTables {
  std::vector<PyMethodDef> methods;
  std::vector<PyGetSetDef> getsets;
  std::vector<PyType_Slot> slots;
  const Signature* constructor = nullptr;  // the signature of `Py_tp_new`, when defined
  bool has_subscript = false;
  bool has_sequence_item = false;
};

bool gather_block(const ClassDescription& cls, const MethodBlock& block, GatheredTables& tables,
                  std::unordered_set<std::string>& member_names,
                  std::unordered_set<int>& slot_ids) {
  for (const MethodDef& def : block.methods) {
    auto* doc = new std::string;  // kept with the class, for the process
    const PyMethodDef method = def.method_def(*doc);
    if (!member_names.insert(method.ml_name).second) {
      PyErr_Format(PyExc_SystemError, "class %s defines the member %s twice", cls.name,
                   method.ml_name);
      return false;
    }
    tables.methods.push_back(method);
  }
  for (const GetterDef& def : block.getters) {
    const PyGetSetDef getset = def.getset_def();
    if (!member_names.insert(getset.name).second) {
      PyErr_Format(PyExc_SystemError, "class %s defines the member %s twice", cls.name,
                   getset.name);
      return false;
    }
    tables.getsets.push_back(getset);
  }
  for (const SlotDef& def : block.slots) {
    if (!slot_ids.insert(def.id()).second) {
      PyErr_Format(PyExc_SystemError, "class %s sets the type slot %d twice", cls.name, def.id());
      return false;
    }
    if (def.id() == Py_tp_new) tables.constructor = def.signature();
    tables.has_subscript |= def.id() == Py_mp_subscript;
    tables.has_sequence_item |= def.id() == Py_sq_item;
    tables.slots.push_back(def.type_slot());
  }
  return true;
}

bool gather_tables(const ClassDescription& cls, GatheredTables& tables) {
  std::unordered_set<std::string> member_names;
  std::unordered_set<int> slot_ids;
  if (cls.fixed_block != nullptr &&
      !gather_block(cls, *cls.fixed_block, tables, member_names, slot_ids)) {
    return false;
  }
  for (const MethodBlockNode* node = cls.registered_blocks.head(); node != nullptr;
       node = node->next) {
    if (!gather_block(cls, *node->block, tables, member_names, slot_ids)) return false;
  }
  return true;
}

// A class without a module is created under a placeholder module (a dotless name would make
// the interpreter warn on every import) and then loses it: no `__module__`, and its name alone
// in reprs and messages.
constexpr const char* kNoModule = "builtins";

bool drop_module(PyObject* type, const char* bare_name) {
  PyObject* dict = reinterpret_cast<PyTypeObject*>(type)->tp_dict;
  if (PyDict_DelItemString(dict, "__module__") < 0) return false;
  reinterpret_cast<PyTypeObject*>(type)->tp_name = bare_name;
  PyType_Modified(reinterpret_cast<PyTypeObject*>(type));
  return true;
}

template <class T>
T* leak_array(std::vector<T>& items, const T& terminator) {
  T* array = new T[items.size() + 1];
  std::copy(items.begin(), items.end(), array);
  array[items.size()] = terminator;
  return array;
}

Ref build_class(ClassDescription& cls) {
  PyTypeObject* base = &PyBaseObject_Type;
  if (cls.base != nullptr) {
    // A subclass extends its base's layout; its borrow flag must be where the base's methods
    // look for it.
    if (cls.basicsize < cls.base->basicsize || cls.borrow_flag != cls.base->borrow_flag) {
      PyErr_Format(PyExc_SystemError, "class %s does not extend the object layout of its base %s",
                   cls.name, cls.base->name);
      return {};
    }
    base = class_object(*cls.base);
    if (base == nullptr) return {};
  }
  GatheredTables tables;
  if (!gather_tables(cls, tables)) return {};

  std::vector<PyType_Slot> slots = tables.slots;
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(cls.dealloc)});
  const bool collected = (cls.flags & kHoldsNoObjects) == 0;
  if (collected) {
    slots.push_back({Py_tp_traverse, reinterpret_cast<void*>(&class_traverse_slot)});
    slots.push_back({Py_tp_clear, reinterpret_cast<void*>(&class_clear_slot)});
  }
  // The interpreter copies the documentation; the text signature comes from the constructor.
  std::string doc;
  if (tables.constructor != nullptr) {
    doc = signature_docstring(cls.name, *tables.constructor, false, cls.doc);
  } else if (cls.doc != nullptr) {
    doc = cls.doc;
  }
  if (tables.constructor != nullptr || cls.doc != nullptr) slots.push_back({Py_tp_doc, doc.data()});
  if (!tables.methods.empty()) {
    slots.push_back(
        {Py_tp_methods, leak_array(tables.methods, PyMethodDef{nullptr, nullptr, 0, nullptr})});
  }
  if (!tables.getsets.empty()) {
    slots.push_back({Py_tp_getset, leak_array(tables.getsets, PyGetSetDef{nullptr, nullptr, nullptr,
                                                                          nullptr, nullptr})});
  }
  const bool mapping_only = (cls.flags & kMappingOnly) != 0;
  if (tables.has_subscript && !mapping_only && !tables.has_sequence_item) {
    slots.push_back({Py_sq_item, reinterpret_cast<void*>(&sequence_item_from_subscript)});
  }
  slots.push_back({0, nullptr});

  unsigned long flags = Py_TPFLAGS_DEFAULT;
  if (collected) flags |= Py_TPFLAGS_HAVE_GC;
  if ((cls.flags & kSubclassable) != 0) flags |= Py_TPFLAGS_BASETYPE;
  if (mapping_only) flags |= Py_TPFLAGS_MAPPING;
  if (tables.constructor == nullptr) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;

  // The interpreter keeps the name pointer: it lives with the class, for the process.
  const std::string module = cls.module != nullptr ? cls.module : kNoModule;
  auto* full_name = new std::string(module + "." + cls.name);
  PyType_Spec spec{full_name->c_str(), static_cast<int>(cls.basicsize), 0,
                   static_cast<unsigned int>(flags), slots.data()};
  Ref bases = Ref::steal(PyTuple_Pack(1, reinterpret_cast<PyObject*>(base)));
  if (!bases) return {};
  Ref type = Ref::steal(PyType_FromSpecWithBases(&spec, bases.get()));
  if (type && cls.module == nullptr &&
      !drop_module(type.get(), full_name->c_str() + module.size() + 1))
    return {};
  return type;
}

// Creates the member objects of an enumeration class and sets them as class attributes, in
// value order. Nothing is stored in the member cells until every member exists.
bool build_members(ClassDescription& cls, PyTypeObject* type, std::vector<Ref>& members) {
  const EnumerationMembers& table = *cls.members;
  for (std::size_t value = 0; value < table.count; ++value) {
    Ref member = Ref::steal(type->tp_alloc(type, 0));
    if (!member) {
      detail::set_allocation_error_if_missing();
      return false;
    }
    cls.write_member_value(member.get(), static_cast<std::uint8_t>(value));
    if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), table.names[value],
                               member.get()) < 0) {
      return false;
    }
    members.push_back(std::move(member));
  }
  return true;
}

// Walks from the object's type to the first class whose slot is `own`, then past every class
// with that same slot; returns the next class, or nullptr.
template <class Getter>
PyTypeObject* next_base_with_other_slot(PyObject* self, Getter slot_of, const void* own) {
  PyTypeObject* type = Py_TYPE(self);
  while (type != nullptr && reinterpret_cast<const void*>(slot_of(type)) != own)
    type = type->tp_base;
  while (type != nullptr && reinterpret_cast<const void*>(slot_of(type)) == own)
    type = type->tp_base;
  return type;
}

}  // namespace

namespace detail {
void set_allocation_error_if_missing() {
  if (!PyErr_Occurred())
    PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
}
}  // namespace detail

PyTypeObject* make_class_object(ClassDescription& cls) {
  if (PyObject* existing = cls.type_cell.get()) return reinterpret_cast<PyTypeObject*>(existing);
  Ref type = build_class(cls);
  if (!type) return nullptr;
  if (PyObject* existing = cls.type_cell.get()) {  // another thread finished first
    return reinterpret_cast<PyTypeObject*>(existing);
  }
  if (cls.members != nullptr) {
    std::vector<Ref> members;
    if (!build_members(cls, reinterpret_cast<PyTypeObject*>(type.get()), members)) return nullptr;
    if (PyObject* existing = cls.type_cell.get()) return reinterpret_cast<PyTypeObject*>(existing);
    for (std::size_t value = 0; value < members.size(); ++value) {
      cls.members->cells[value].store(std::move(members[value]));
    }
  }
  return reinterpret_cast<PyTypeObject*>(cls.type_cell.store(std::move(type)));
}

PyTypeObject* make_class_object_or_abort(ClassDescription& cls) {
  PyTypeObject* type = make_class_object(cls);
  if (type != nullptr) return type;
  PyErr_WriteUnraisable(nullptr);
  abort_call(std::string("failed to create type object for `") + cls.name + "`");
}

bool class_check_slow_road(PyObject* object, ClassDescription& cls) {
  PyTypeObject* type = class_object_or_abort(cls);
  if (PyObject_TypeCheck(object, type)) return true;
  if (object == Py_None) {
    PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%s'", cls.name);
  } else {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of '%s'",
                 _PyType_Name(Py_TYPE(object)), cls.name);
  }
  return false;
}

PyObject* enum_member(ClassDescription& cls, std::uint8_t value) {
  if (cls.members == nullptr || value >= cls.members->count) {
    abort_call(std::string("no member with value ") + std::to_string(value) +
               " in the enumeration " + (cls.name != nullptr ? cls.name : "?"));
  }
  ObjectCell& cell = cls.members->cells[value];
  if (PyObject* member = cell.get()) return Py_NewRef(member);
  // The class creation makes every member; a class created earlier by a thread that lost a
  // race leaves the cells to whichever creation stored its members.
  PyTypeObject* type = class_object_or_abort(cls);
  if (PyObject* member = cell.get()) return Py_NewRef(member);
  Ref made = Ref::steal(type->tp_alloc(type, 0));
  if (!made) {
    detail::set_allocation_error_if_missing();
    return nullptr;
  }
  cls.write_member_value(made.get(), value);
  return Py_NewRef(cell.store(std::move(made)));
}

std::uint8_t enum_value(PyObject* member) {
  // Mutable and immutable enumeration layouts both put the one-byte payload right after the
  // object header.
  static_assert(offsetof(ImmutableInstance<std::uint8_t>, payload) ==
                offsetof(MutableInstance<std::uint8_t>, payload));
  return payload_of<ImmutableInstance<std::uint8_t>>(member);
}

Borrow borrow_shared(PyObject* object, const ClassDescription& cls) {
  if (!cls.is_mutable()) return Borrow::unguarded(object);
  BorrowError refusal{};
  Borrow borrow =
      Borrow::try_take(object, *cls.borrow_flag(object), Borrow::Kind::kShared, &refusal);
  if (!borrow) raise_borrow_error(refusal);
  return borrow;
}

Borrow borrow_exclusive(PyObject* object, const ClassDescription& cls) {
  if (!cls.is_mutable()) return Borrow::unguarded(object);
  BorrowError refusal{};
  Borrow borrow =
      Borrow::try_take(object, *cls.borrow_flag(object), Borrow::Kind::kExclusive, &refusal);
  if (!borrow) raise_borrow_error(refusal);
  return borrow;
}

namespace {
Borrow borrow_or_abort(PyObject* object, const ClassDescription& cls, Borrow::Kind kind) {
  if (!cls.is_mutable()) return Borrow::unguarded(object);
  BorrowError refusal{};
  Borrow borrow = Borrow::try_take(object, *cls.borrow_flag(object), kind, &refusal);
  if (!borrow) abort_call(borrow_error_message(refusal));
  return borrow;
}
}  // namespace

Borrow borrow_shared_or_abort(PyObject* object, const ClassDescription& cls) {
  return borrow_or_abort(object, cls, Borrow::Kind::kShared);
}

Borrow borrow_exclusive_or_abort(PyObject* object, const ClassDescription& cls) {
  return borrow_or_abort(object, cls, Borrow::Kind::kExclusive);
}

int class_traverse_slot(PyObject* self, visitproc visit, void* arg) {
  PyTypeObject* next = next_base_with_other_slot(
      self, [](PyTypeObject* type) { return type->tp_traverse; },
      reinterpret_cast<const void*>(&class_traverse_slot));
  if (next != nullptr && next->tp_traverse != nullptr) return next->tp_traverse(self, visit, arg);
  return 0;
}

int class_clear_slot(PyObject* self) {
  PyTypeObject* next = next_base_with_other_slot(
      self, [](PyTypeObject* type) { return type->tp_clear; },
      reinterpret_cast<const void*>(&class_clear_slot));
  if (next == nullptr || next->tp_clear == nullptr) return 0;
  if (next->tp_clear(self) != 0) {
    detail::set_allocation_error_if_missing();
    return -1;
  }
  return 0;
}

}  // namespace bq::binding
