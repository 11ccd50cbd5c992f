// The subscript of a constraint instance: one plain evaluated constant per position (numbers,
// texts, truth values, tuples, tensors and jagged arrays of them). Equal subscripts hash alike,
// so they key the instances of a constraint family.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "containers/subscript_value.h"
#include "diagnostics/records/held_record.h"

namespace bq::compiler {

using SubscriptItem = containers::SubscriptValue;
using ConstraintSubscript = std::vector<SubscriptItem>;

// Its length, then every item.
std::size_t hash_constraint_subscript(const ConstraintSubscript& subscript);

struct ConstraintSubscriptHash {
  std::size_t operator()(const ConstraintSubscript& s) const {
    return hash_constraint_subscript(s);
  }
};
struct ConstraintSubscriptEq {
  bool operator()(const ConstraintSubscript& a, const ConstraintSubscript& b) const {
    return a == b;
  }
};

// A number in decimal (a float in its shortest positional digits), a text in quotes with
// escapes, "true"/"false", a tuple's items joined by ", " without brackets, a tensor as
// "DelayedArray(shape=[..], <elements>)", a jagged array in its debug form.
std::string subscript_item_text(const SubscriptItem& item);
// The items' texts joined by ", "; the empty subscript is the empty text.
std::string subscript_text(const ConstraintSubscript& subscript);
// The subscript as the namespace errors hold it: printed by `subscript_text`, its debug form
// `ConstraintSubscript([Constant(Integer(1)), String("a")])`.
diagnostics::HeldRef subscript_record(ConstraintSubscript subscript);

}  // namespace bq::compiler
