// Serialisation of the OMMX v1 messages into their protobuf bytes.
#pragma once

#include <cstddef>
#include <string>

namespace bq::ommx {
class ByteStorage;
class WireWriter;
}  // namespace bq::ommx

namespace bq::ommx::v1 {

struct Bound;
struct DecisionVariable;
struct Linear;
struct Quadratic;
struct Polynomial;
struct Function;
struct Constraint;
struct RemovedConstraint;
struct NamedFunction;
struct OneHot;
struct Sos1;
struct ConstraintHints;
struct Parameters;
struct InstanceDescription;
struct Instance;
class LateHints;

// The complete encoding of one message, as `from_bytes` of the peer package expects it.
std::string encode(const Bound& message);
std::string encode(const DecisionVariable& message);
std::string encode(const Linear& message);
std::string encode(const Quadratic& message);
std::string encode(const Polynomial& message);
std::string encode(const Function& message);
std::string encode(const Constraint& message);
std::string encode(const RemovedConstraint& message);
std::string encode(const NamedFunction& message);
std::string encode(const ConstraintHints& message);
std::string encode(const Parameters& message);
std::string encode(const InstanceDescription& message);
std::string encode(const Instance& message);
// The same bytes written into `storage` (a buffer handed on without a copy); returns their
// number. With `late` (the instance then has no hints of its own), the hints are asked for once
// the constraints are written, and written where the instance's hints go (side_records.h).
std::size_t encode_to(const Instance& message, ByteStorage& storage, LateHints* late = nullptr);
// The same bytes, a long linear objective's terms given back to the system as they are written
// and dropped after (the objective is left without terms): for the objective's last reader, so
// that its list does not stay in memory beside the bytes that encode it.
std::size_t encode_to_giving_back_objective(Instance& message, ByteStorage& storage,
                                            LateHints* late = nullptr);

// The fields of one message appended to a writer (the body of a nested message).
void write_fields(WireWriter& out, const Bound& message);
void write_fields(WireWriter& out, const DecisionVariable& message);
void write_fields(WireWriter& out, const Linear& message);
void write_fields(WireWriter& out, const Quadratic& message);
void write_fields(WireWriter& out, const Polynomial& message);
void write_fields(WireWriter& out, const Function& message);
void write_fields(WireWriter& out, const Constraint& message);
void write_fields(WireWriter& out, const RemovedConstraint& message);
void write_fields(WireWriter& out, const NamedFunction& message);
void write_fields(WireWriter& out, const OneHot& message);
void write_fields(WireWriter& out, const Sos1& message);
void write_fields(WireWriter& out, const ConstraintHints& message);
void write_fields(WireWriter& out, const Parameters& message);
void write_fields(WireWriter& out, const InstanceDescription& message);
void write_fields(WireWriter& out, const Instance& message);

// The exact number of bytes write_fields appends for a function message.
std::size_t encoded_size(const Linear& message);
std::size_t encoded_size(const Quadratic& message);
std::size_t encoded_size(const Polynomial& message);
std::size_t encoded_size(const Function& message);

// What an instance's encoding is reserved with: exact for its functions, estimated for the
// rest (names, subscripts and parameters are counted by their lengths).
std::size_t size_hint(const Instance& message);

}  // namespace bq::ommx::v1
