// Encoders of the function messages: Linear, Quadratic, Polynomial and the Function oneof.
#include "ommx/encode.h"
#include "ommx/encode_support.h"
#include "ommx/messages.h"

namespace bq::ommx::v1 {

using detail::write_double_if_set;
using detail::write_message_field;

void write_fields(WireWriter& out, const Linear& message) {
  for (const auto& term : message.terms) {
    const auto mark = out.begin_message(1);
    detail::write_uint64_if_set(out, 1, term.id);
    write_double_if_set(out, 2, term.coefficient);
    out.end_message(mark);
  }
  write_double_if_set(out, 2, message.constant);
}

void write_fields(WireWriter& out, const Quadratic& message) {
  out.packed_uint64_field(1, message.rows);
  out.packed_uint64_field(2, message.columns);
  out.packed_double_field(3, message.values);
  if (message.linear) write_message_field(out, 4, *message.linear);
}

void write_fields(WireWriter& out, const Polynomial& message) {
  for (const auto& term : message.terms) {
    const auto mark = out.begin_message(1);
    out.packed_uint64_field(1, term.ids);
    write_double_if_set(out, 2, term.coefficient);
    out.end_message(mark);
  }
}

void write_fields(WireWriter& out, const Function& message) {
  // A member of a oneof is written even when it holds its default value.
  switch (message.value.index()) {
    case 0:
      break;
    case 1:
      out.double_field(1, std::get<1>(message.value));
      break;
    case 2:
      write_message_field(out, 2, std::get<2>(message.value));
      break;
    case 3:
      write_message_field(out, 3, std::get<3>(message.value));
      break;
    case 4:
      write_message_field(out, 4, std::get<4>(message.value));
      break;
  }
}

std::string encode(const Linear& message) { return detail::encode_message(message); }
std::string encode(const Quadratic& message) { return detail::encode_message(message); }
std::string encode(const Polynomial& message) { return detail::encode_message(message); }
std::string encode(const Function& message) { return detail::encode_message(message); }

}  // namespace bq::ommx::v1
