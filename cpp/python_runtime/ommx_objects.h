// OMMX values handed to Python as objects of the OMMX package: the message is encoded into its
// OMMX v1 protobuf bytes and `ommx.v1.<Class>.from_bytes` builds the object users receive.
//
//   PyObject* result = ommx_object_from_bytes(std::move(instance));   // an ommx.v1.Instance
#pragma once

#include <Python.h>

#include <string>

#include "binding/from_bytes.h"
#include "ommx/encode.h"

namespace bq::python {

// The class of `ommx.v1` that reads each message type.
template <class Message>
inline constexpr const char* kOmmxClassName = nullptr;
template <>
inline constexpr const char* kOmmxClassName<ommx::v1::Instance> = "Instance";
template <>
inline constexpr const char* kOmmxClassName<ommx::v1::Function> = "Function";
template <>
inline constexpr const char* kOmmxClassName<ommx::v1::Constraint> = "Constraint";
template <>
inline constexpr const char* kOmmxClassName<ommx::v1::DecisionVariable> = "DecisionVariable";

// A new reference to the OMMX object, or nullptr with the Python error of the hand-over (the
// import of "ommx.v1", a missing class or method, or what `from_bytes` raised), unchanged.
// The message is consumed; it is encoded before the interpreter is called.
template <class Message>
PyObject* ommx_object_from_bytes(Message message) {
  static_assert(kOmmxClassName<Message> != nullptr, "no ommx.v1 class reads this message");
  const std::string bytes = ommx::v1::encode(message);
  return binding::object_from_bytes(bytes, "ommx.v1", kOmmxClassName<Message>);
}

}  // namespace bq::python
