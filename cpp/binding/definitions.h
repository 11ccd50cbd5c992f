// What the builders of binding/builders.h return: the description of one module function,
// method, getter or type slot, with the boundary guard applied, the calling convention taken
// from the C++ function's type and, for what binds arguments, the `Signature` that both binds
// them and writes the text signature. Only the builders can make these, and the registries and
// class blocks take nothing else, so an unguarded or hand-cast entry does not compile.
#pragma once

#include <Python.h>

#include <string>

#include "binding/arguments.h"

namespace bq::binding {

namespace detail {
struct Builder;
struct FunctionTag;
struct MethodTag;

struct CallableFields {
  const Signature* signature = nullptr;
  PyCFunction (*entry)() = nullptr;  // the guarded entry point, cast for the method table
  int flags = 0;
  const char* doc = nullptr;
  bool with_self = false;  // an instance method: the text signature starts with `$self`
};

PyMethodDef method_def_of(const CallableFields& fields, std::string& doc_storage);
}  // namespace detail

// A module function (`FunctionDef`) or a method of a class (`MethodDef`).
template <class Kind>
class CallableDef {
 public:
  const Signature& signature() const { return *fields_.signature; }
  int flags() const { return fields_.flags; }
  const char* doc() const { return fields_.doc; }  // without the text signature; may be nullptr

  // The interpreter's table entry, named after the signature, with the docstring
  // "name(text signature)\n--\n\ndoc" written into `doc_storage` (which must outlive the entry).
  PyMethodDef method_def(std::string& doc_storage) const {
    return detail::method_def_of(fields_, doc_storage);
  }

 private:
  friend struct detail::Builder;
  constexpr explicit CallableDef(const detail::CallableFields& fields) : fields_(fields) {}
  detail::CallableFields fields_;
};

using FunctionDef = CallableDef<detail::FunctionTag>;
using MethodDef = CallableDef<detail::MethodTag>;

// A read-only attribute.
class GetterDef {
 public:
  PyGetSetDef getset_def() const { return {name_, get_, set_, doc_, nullptr}; }
  const char* name() const { return name_; }
  const char* doc() const { return doc_; }  // may be nullptr
  bool writable() const { return set_ != nullptr; }

 private:
  friend struct detail::Builder;
  constexpr GetterDef(const char* name, ::getter get, const char* doc, ::setter set = nullptr)
      : name_(name), get_(get), doc_(doc), set_(set) {}
  const char* name_;
  ::getter get_;
  const char* doc_;
  ::setter set_;
};

// A type slot. A constructor (`Py_tp_new`) or call slot (`Py_tp_call`) carries the signature
// it binds with; a constructor's also gives the class its text signature.
class SlotDef {
 public:
  int id() const { return id_; }
  PyType_Slot type_slot() const { return {id_, pointer_()}; }
  const Signature* signature() const { return signature_; }

 private:
  friend struct detail::Builder;
  constexpr SlotDef(int id, void* (*pointer)(), const Signature* signature)
      : id_(id), pointer_(pointer), signature_(signature) {}
  int id_;
  void* (*pointer_)();  // the guarded function, cast for the slot table
  const Signature* signature_;
};

}  // namespace bq::binding
