// Timing of the problem schema's wire codec alone (no model built), for the benchmark that sets
// it beside the protobuf runtime's parse and serialize of the same bytes. Times are the CPU
// time of the calling thread, so that other work on a loaded machine does not count. And the
// bytes of a problem written as one whole message, for the tests of the writer's entries.
#include <Python.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "probe_registry.h"
#include "protobuf/decode_problem.h"
#include "protobuf/encode_problem.h"
#include "protobuf/message_codec.h"

namespace bq::testing {
namespace {

using binding::Arguments;
using binding::Parameter;
using binding::ParameterList;
using binding::Signature;

constexpr Parameter kWireSecondsData{"data"}, kWireSecondsRepeats{"repeats"};
constexpr ParameterList kWireSecondsParameters{kWireSecondsData, kWireSecondsRepeats};
constexpr Signature kWireSeconds{"protobuf_wire_seconds", kWireSecondsParameters};

// The bytes of a `bytes` object; none, with TypeError set, for any other object.
std::optional<std::span<const std::uint8_t>> bytes_argument(PyObject* data) {
  if (!PyBytes_Check(data)) {
    PyErr_SetString(PyExc_TypeError, "data must be bytes");
    return std::nullopt;
  }
  return std::span<const std::uint8_t>{
      reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(data)),
      static_cast<std::size_t>(PyBytes_GET_SIZE(data))};
}

// (best decode seconds, best encode seconds) over `repeats` runs of decoding `data` into
// messages and encoding those back into a fresh buffer.
PyObject* protobuf_wire_seconds(const Arguments<kWireSecondsParameters>& bound) {
  const auto argument = bytes_argument(bound[kWireSecondsData].object());
  if (!argument) return nullptr;
  const long repeats = PyLong_AsLong(bound[kWireSecondsRepeats].object());
  if (repeats <= 0) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "repeats must be positive");
    return nullptr;
  }
  const std::span<const std::uint8_t> bytes = *argument;
  const auto now = [] {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
  };
  double decode_best = 1e300;
  double encode_best = 1e300;
  bool same_bytes = true;
  for (long i = 0; i < repeats; ++i) {
    protobuf::Message message;
    const double start = now();
    if (protobuf::decode_message(bytes, message)) {
      PyErr_SetString(PyExc_ValueError, "the bytes do not parse");
      return nullptr;
    }
    const double decoded = now();
    std::string out;
    (void)protobuf::append_message(message, out);
    const double encoded = now();
    same_bytes = same_bytes &&
                 std::string_view(out) ==
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    decode_best = std::min(decode_best, decoded - start);
    encode_best = std::min(encode_best, encoded - decoded);
  }
  if (!same_bytes) {
    PyErr_SetString(PyExc_ValueError, "the messages did not encode back to the same bytes");
    return nullptr;
  }
  return Py_BuildValue("(dd)", decode_best, encode_best);
}

RegisterProbe wire_seconds_record(binding::function<&protobuf_wire_seconds, kWireSeconds>());

constexpr Parameter kWholeMessageData{"data"};
constexpr ParameterList kWholeMessageParameters{kWholeMessageData};
constexpr Signature kWholeMessage{"protobuf_whole_message_bytes", kWholeMessageParameters};

// The problem `data` reads as, written back by making its whole message first (every
// constraint's message held until all are made) and then encoding that.
PyObject* protobuf_whole_message_bytes(const Arguments<kWholeMessageParameters>& bound) {
  const auto bytes = bytes_argument(bound[kWholeMessageData].object());
  if (!bytes) return nullptr;
  const auto problem = protobuf::deserialize_problem(*bytes);
  if (!problem) {
    PyErr_SetString(PyExc_ValueError, "the bytes do not read as a problem");
    return nullptr;
  }
  auto message = protobuf::problem_to_message(*problem);
  std::string out;
  if (!message ||
      protobuf::append_message(
          protobuf::Message{protobuf::kWrittenSchemaVersion, std::move(*message)}, out)) {
    PyErr_SetString(PyExc_ValueError, "the problem read does not write");
    return nullptr;
  }
  return PyBytes_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size()));
}

RegisterProbe whole_message_record(
    binding::function<&protobuf_whole_message_bytes, kWholeMessage>());

}  // namespace
}  // namespace bq::testing
