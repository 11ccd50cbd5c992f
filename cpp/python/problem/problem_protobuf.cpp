// Problems as bytes of the system's own protobuf schema: `Problem.to_protobuf` and the module
// function `to_protobuf`, the static `Problem.from_protobuf` and the module function
// `from_protobuf`. The method and the module function of a name share one body.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "binding/instance.h"
#include "binding/registry.h"
#include "protobuf/decode_problem.h"
#include "protobuf/encode_problem.h"
#include "python/api_hints.h"
#include "python/problem/argument_notes.h"
#include "python/problem/problem_object.h"
#include "python_runtime/diagnostics/raise.h"
#include "python_runtime/interrupt_scope.h"

namespace bq::python {
namespace {

using binding::Argument;
using binding::Arguments;
using binding::Parameter;
using binding::ParameterList;
using binding::Signature;

// The message written straight into a bytes object of its size, rather than into a string
// then copied (tens of megabytes for a written sum of millions of terms).
class BytesRoom final : public protobuf::EncodingRoom {
 public:
  BytesRoom() = default;
  BytesRoom(const BytesRoom&) = delete;
  BytesRoom& operator=(const BytesRoom&) = delete;
  ~BytesRoom() { Py_XDECREF(bytes_); }

  char* room_for(std::size_t size) override {
    bytes_ = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    return bytes_ != nullptr ? PyBytes_AS_STRING(bytes_) : nullptr;
  }
  // The bytes written; null with MemoryError set when there was no room for them.
  PyObject* release() { return std::exchange(bytes_, nullptr); }

 private:
  PyObject* bytes_ = nullptr;
};

PyObject* protobuf_bytes_of_problem(const model::Problem& problem) {
  // An objective of millions of terms writes for seconds.
  BytesRoom room;
  std::optional<diagnostics::EncodeError> error;
  {
    const InterruptScope interruptible;
    error = protobuf::write_problem_protobuf(problem, PY_SSIZE_T_MAX, room);
  }
  if (error) return raise_encode_error(*error);
  return room.release();
}

PyObject* to_protobuf_body(PyObject* problem_object) {
  auto problem = borrow_problem_shared(problem_object);
  if (!problem) return nullptr;
  return protobuf_bytes_of_problem(problem->problem);
}

PyObject* problem_to_protobuf(PyObject* self) { return to_protobuf_body(self); }

constexpr Parameter kToProtobufProblem{.name = "problem", .hint = &hints::kProblem};
constexpr ParameterList kToProtobufParameters{kToProtobufProblem};
constexpr Signature kToProtobuf{"to_protobuf", kToProtobufParameters};
PyObject* module_to_protobuf(const Arguments<kToProtobufParameters>& bound) {
  const Argument problem = bound[kToProtobufProblem];
  if (!binding::class_check(problem.object(), problem_class)) return noted_null(problem);
  return to_protobuf_body(problem.object());
}

// `bytes` is read in place; a `bytearray` is copied first, as its buffer may move.
PyObject* from_protobuf_body(Argument buf_argument) {
  PyObject* buf = buf_argument.object();
  std::string copy;
  std::span<const std::uint8_t> bytes;
  if (PyBytes_Check(buf)) {
    bytes = {reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(buf)),
             static_cast<std::size_t>(PyBytes_GET_SIZE(buf))};
  } else if (PyByteArray_Check(buf)) {
    copy.assign(PyByteArray_AS_STRING(buf), static_cast<std::size_t>(PyByteArray_GET_SIZE(buf)));
    bytes = {reinterpret_cast<const std::uint8_t*>(copy.data()), copy.size()};
  } else {
    binding::set_type_mismatch(buf, "PyBytes");
    return noted_null(buf_argument);
  }
  // A message of millions of nodes reads and types for seconds.
  std::optional<protobuf::Decoded<model::Problem>> problem;
  {
    const InterruptScope interruptible;
    problem.emplace(protobuf::deserialize_problem(bytes));
  }
  if (!*problem) return raise_decode_error(problem->error());
  return new_problem_object(std::move(**problem), ast::SrcSpan{});
}

// The static method and the module function take the same one parameter.
constexpr Parameter kFromProtobufBuf{.name = "buf", .hint = &hints::kBytes};
constexpr ParameterList kFromProtobufParameters{kFromProtobufBuf};
constexpr Signature kProblemFromProtobuf{"Problem.from_protobuf", kFromProtobufParameters};
constexpr Signature kFromProtobuf{"from_protobuf", kFromProtobufParameters};
PyObject* problem_from_protobuf(const Arguments<kFromProtobufParameters>& bound) {
  return from_protobuf_body(bound[kFromProtobufBuf]);
}

constexpr Signature kProblemToProtobuf{"Problem.to_protobuf"};
constexpr binding::MethodDef kProblemProtobufMethods[] = {
    binding::method<&problem_to_protobuf, kProblemToProtobuf>(
        "Serializes this problem into a protobuf byte message"),
    binding::method<&problem_from_protobuf, kProblemFromProtobuf>(
        "Constructs a problem by deserializing a sequence of bytes as a protobuf message."),
};
constexpr binding::MethodBlock kProblemProtobufBlock{kProblemProtobufMethods, {}, {}};
binding::RegisterMethodBlock problem_protobuf_block(problem_class, kProblemProtobufBlock);
constexpr binding::ApiCallable kProblemProtobufRecords[] = {
    binding::describe(kProblemToProtobuf, hints::kBytes),
    binding::describe(kProblemFromProtobuf, hints::kProblem,
                      binding::ApiCallableKind::kStaticMethod),
};
binding::RegisterApiMethods problem_protobuf_api(problem_class, {}, {}, kProblemProtobufRecords);

binding::RegisterFunction to_protobuf_record(
    "", binding::function<&module_to_protobuf, kToProtobuf>(
            "Serializes a problem into a protobuf byte message"));
binding::RegisterFunction from_protobuf_record(
    "", binding::function<&problem_from_protobuf, kFromProtobuf>(
            "Constructs a problem by deserializing a sequence of bytes as a protobuf message."));
binding::RegisterApiFunction to_protobuf_api(hints::kMainModulePath,
                                             binding::describe(kToProtobuf, hints::kBytes));
binding::RegisterApiFunction from_protobuf_api(hints::kMainModulePath,
                                               binding::describe(kFromProtobuf, hints::kProblem));

}  // namespace
}  // namespace bq::python
