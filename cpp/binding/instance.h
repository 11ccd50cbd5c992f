// The memory layout of the extension's Python objects and the routines that create them:
// the object header, the payload (a C++ value moved in at creation), then, for mutable
// classes, the borrow flag. `describe_class` derives a class description from a layout.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "binding/borrow.h"
#include "binding/class_description.h"
#include "binding/kept_blocks.h"
#include "support/awaited_drops.h"

namespace bq::binding {

struct NoPayload {};

template <class Payload>
struct ImmutableInstance {
  using PayloadType = Payload;
  static constexpr bool kMutable = false;
  PyObject_HEAD Payload payload;
};

template <class Payload>
struct MutableInstance {
  using PayloadType = Payload;
  static constexpr bool kMutable = true;
  PyObject_HEAD Payload payload;
  BorrowFlag borrow;
};

// A payload whose teardown may be long (a problem of 10^5 constraints frees for a tenth of a
// second and more, a stretch in which nothing answers Ctrl-C) provides, for argument lookup to
// find, `hand_off_teardown(payload)`: it moves what is worth it to another thread to free
// (support/background_release.h); the rest dies here, with the object.
template <class Payload>
concept HandsOffItsTeardown = requires(Payload& payload) {
  { hand_off_teardown(payload) }
  noexcept;
};

// A payload of many small objects a list drops at once (an Expression's tree: a Python loop's
// list of 10^6 terms) opts in, beside its layout, with
// `template <> inline constexpr bool kDiesWithOthersWhenAwaited<Layout> = true;`: while the user
// waits for Ctrl-C to be answered, its shared value joins the others dropped then, freed on
// another thread (support/awaited_drops.h). The payload is an owner of one shared value, released
// by `std::move(payload).release()`, that holds nothing of the interpreter.
template <class Instance>
inline constexpr bool kDiesWithOthersWhenAwaited = false;

namespace detail {

template <class Payload>
[[gnu::noinline]] void release_with_others_if_awaited(Payload& payload) noexcept {
  std::shared_ptr<const void> value = std::move(payload).release();
  support::release_with_others_if_awaited(value);  // or it dies here, as with the payload
}

template <class Instance>
void instance_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  if (PyType_IS_GC(type)) PyObject_GC_UnTrack(self);
  auto* instance = reinterpret_cast<Instance*>(self);
  if constexpr (HandsOffItsTeardown<typename Instance::PayloadType>)
    hand_off_teardown(instance->payload);
#if !defined(Py_GIL_DISABLED)  // drops are counted under the interpreter's lock
  if constexpr (kDiesWithOthersWhenAwaited<Instance>) {
    if (support::awaited_drop_question_due()) [[unlikely]]
      release_with_others_if_awaited(instance->payload);
  }
#endif
  std::destroy_at(&instance->payload);
  if constexpr (Instance::kMutable) std::destroy_at(&instance->borrow);
  if (!keeps_dead_blocks<Instance>(type) || !KeptBlocks<Instance>::keep(self)) type->tp_free(self);
  Py_DECREF(type);  // instances of heap types own a reference to their type
}

template <class Instance>
BorrowFlag* instance_borrow_flag(PyObject* self) {
  return &reinterpret_cast<Instance*>(self)->borrow;
}

template <class Instance>
consteval auto borrow_flag_accessor() -> BorrowFlag* (*)(PyObject*) {
  if constexpr (Instance::kMutable) {
    return &instance_borrow_flag<Instance>;
  } else {
    return nullptr;
  }
}

template <class Instance>
void instance_write_member_value(PyObject* self, std::uint8_t value) {
  auto* instance = reinterpret_cast<Instance*>(self);
  std::construct_at(&instance->payload, value);
  if constexpr (Instance::kMutable) std::construct_at(&instance->borrow);
}

void set_allocation_error_if_missing();

// Whether objects of `type` are a header and a payload the interpreter reads nothing more of: the
// generic allocation, collected by no garbage collector, without items, a dictionary or weak
// references, and no header before the object. Such an object needs no zeroed memory: its
// payload is constructed in place at once. (A free-threaded interpreter's header relies on the
// zeroing; it allocates generically.)
inline bool allocated_plainly(PyTypeObject* type) {
#if defined(Py_GIL_DISABLED)
  return false;
#else
  unsigned long header_flags = Py_TPFLAGS_HAVE_GC;
#if defined(Py_TPFLAGS_MANAGED_DICT)
  header_flags |= Py_TPFLAGS_MANAGED_DICT;
#endif
#if defined(Py_TPFLAGS_MANAGED_WEAKREF)
  header_flags |= Py_TPFLAGS_MANAGED_WEAKREF;
#endif
  return type->tp_alloc == &PyType_GenericAlloc && (type->tp_flags & header_flags) == 0 &&
         type->tp_itemsize == 0 && type->tp_dictoffset == 0 && type->tp_weaklistoffset == 0;
#endif
}

// What the generic allocation does for such a type, without zeroing the object: the header set
// (a reference to a heap type taken) and the memory error raised when there is no memory. The
// block is a dead object's kept one when the layout keeps them (binding/kept_blocks.h).
template <class Instance>
PyObject* allocate_plain_object(PyTypeObject* type) {
  void* block = keeps_dead_blocks<Instance>(type) ? KeptBlocks<Instance>::take() : nullptr;
  if (block == nullptr) block = PyObject_Malloc(static_cast<std::size_t>(type->tp_basicsize));
  return PyObject_Init(static_cast<PyObject*>(block), type);
}

}  // namespace detail

// A class description for objects laid out as `Instance` (constant-evaluated, so it can
// initialise a `constinit` description that other files register blocks onto at load).
template <class Instance>
consteval auto describe_class(const char* name, const char* doc, const MethodBlock* fixed_block,
                              unsigned flags = 0, ClassDescription* base = nullptr,
                              const char* module = "brevanquist") {
  // Not a constant expression, so a compile error: a Python subclass may hold objects.
  if ((flags & kHoldsNoObjects) != 0 && (flags & kSubclassable) != 0)
    throw "a class whose objects hold no Python object cannot be subclassable";
  return ClassDescription{
      .name = name,
      .module = module,
      .doc = doc,
      .base = base,
      .flags = flags,
      .basicsize = static_cast<Py_ssize_t>(sizeof(Instance)),
      .dealloc = &detail::instance_dealloc<Instance>,
      .borrow_flag = detail::borrow_flag_accessor<Instance>(),
      .write_member_value = nullptr,
      .fixed_block = fixed_block,
      .members = nullptr,
      .registered_blocks = {},
      .type_cell = {},
  };
}

// An enumeration class: one-byte payload, members in value order, module "brevanquist".
template <class Instance>
consteval auto describe_enumeration(const char* name, const char* doc,
                                    const MethodBlock* fixed_block,
                                    const EnumerationMembers* members) {
  static_assert(std::is_same_v<typename Instance::PayloadType, std::uint8_t>);
  return ClassDescription{
      .name = name,
      .module = "brevanquist",
      .doc = doc,
      .base = nullptr,
      .flags = 0,
      .basicsize = static_cast<Py_ssize_t>(sizeof(Instance)),
      .dealloc = &detail::instance_dealloc<Instance>,
      .borrow_flag = detail::borrow_flag_accessor<Instance>(),
      .write_member_value = &detail::instance_write_member_value<Instance>,
      .fixed_block = fixed_block,
      .members = members,
      .registered_blocks = {},
      .type_cell = {},
  };
}

template <class Instance>
typename Instance::PayloadType& payload_of(PyObject* object) {
  return reinterpret_cast<Instance*>(object)->payload;
}

// Moves `payload` into a new object of exactly `type` (which must use the `Instance` layout),
// allocated through the type's allocation slot. Returns a new reference, or nullptr with the
// allocation error set, in which case the payload is released.
template <class Instance>
PyObject* create_object_of_type(PyTypeObject* type, typename Instance::PayloadType&& payload) {
  static_assert(std::is_nothrow_move_constructible_v<typename Instance::PayloadType>);
  PyObject* object = detail::allocated_plainly(type) ? detail::allocate_plain_object<Instance>(type)
                                                     : type->tp_alloc(type, 0);
  if (object == nullptr) {
    detail::set_allocation_error_if_missing();
    return nullptr;
  }
  auto* instance = reinterpret_cast<Instance*>(object);
  std::construct_at(&instance->payload, std::move(payload));
  if constexpr (Instance::kMutable) std::construct_at(&instance->borrow);
  return object;
}

// The same with the class object of `cls` (created on first use; a failure aborts the call).
template <class Instance>
PyObject* new_object(ClassDescription& cls, typename Instance::PayloadType&& payload) {
  return create_object_of_type<Instance>(class_object_or_abort(cls), std::move(payload));
}

}  // namespace bq::binding
