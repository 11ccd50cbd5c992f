#include "values/value_equality.h"

#include <type_traits>
#include <utility>
#include <vector>

#include "ast/deep_recursion.h"
#include "ast/stream_dict.h"
#include "containers/jagged_whole.h"
#include "values/neutral_parts.h"

namespace bq::values {
namespace {

bool optional_values_equal(const std::optional<Value>& a, const std::optional<Value>& b,
                           std::uint64_t level) {
  if (a.has_value() != b.has_value()) return false;
  return !a || values_equal(*a, *b, level);
}

bool streams_equal(const std::shared_ptr<const StreamForm>& a,
                   const std::shared_ptr<const StreamForm>& b, std::uint64_t level) {
  return stream_forms_equal(*a, *b, level);
}

struct SameKindEqual {
  std::uint64_t level;

  bool operator()(const Constant& a, const Constant& b) const { return a.number == b.number; }
  bool operator()(const Bool& a, const Bool& b) const { return a.value == b.value; }
  bool operator()(const Lam& a, const Lam& b) const { return lambda_values_equal(a, b, level); }
  bool operator()(const String& a, const String& b) const { return a.text == b.text; }
  bool operator()(const Tuple& a, const Tuple& b) const {
    return value_slices_equal(a.items, b.items, level);
  }
  bool operator()(const Dict& a, const Dict& b) const {
    return dict_values_equal(a.dict, b.dict, level);
  }
  bool operator()(const Comparison& a, const Comparison& b) const {
    return a.op == b.op && values_equal(*a.lhs, *b.lhs, level) &&
           values_equal(*a.rhs, *b.rhs, level);
  }
  bool operator()(const Tensor& a, const Tensor& b) const {
    return containers::array_eq(a.array, b.array, level, values_equal);
  }
  bool operator()(const JaggedArray& a, const JaggedArray& b) const {
    return containers::jagged_eq(a.array, b.array, level, values_equal);
  }
  bool operator()(const Function& a, const Function& b) const {
    return function_repr_eq(a.repr, b.repr);
  }
  bool operator()(const Slice& a, const Slice& b) const {
    return optional_values_equal(a.parts->start, b.parts->start, level) &&
           optional_values_equal(a.parts->stop, b.parts->stop, level) &&
           optional_values_equal(a.parts->step, b.parts->step, level);
  }
  bool operator()(const Stream& a, const Stream& b) const {
    return stream_forms_equal(*a.form, *b.form, level);
  }
  bool operator()(const Option& a, const Option& b) const {
    return optional_values_equal(*a.value, *b.value, level);
  }
  bool operator()(const Neutral& a, const Neutral& b) const {
    return neutral_terms_equal(*a.term, *b.term, level);
  }
  bool operator()(const Error&, const Error&) const { return true; }
};

struct SameFormEqual {
  std::uint64_t level;

  bool operator()(const StreamForm::FromTensor& a, const StreamForm::FromTensor& b) const {
    return containers::array_eq(a.array, b.array, level, values_equal);
  }
  bool operator()(const StreamForm::FromJaggedArray& a,
                  const StreamForm::FromJaggedArray& b) const {
    return containers::jagged_eq(a.array, b.array, level, values_equal);
  }
  bool operator()(const StreamForm::Range& a, const StreamForm::Range& b) const {
    return a.start == b.start && a.end == b.end;
  }
  bool operator()(const StreamForm::Map& a, const StreamForm::Map& b) const {
    return lambda_values_equal(a.fun, b.fun, level) && streams_equal(a.inner, b.inner, level);
  }
  bool operator()(const StreamForm::Filter& a, const StreamForm::Filter& b) const {
    return lambda_values_equal(a.pred, b.pred, level) && streams_equal(a.inner, b.inner, level);
  }
  bool operator()(const StreamForm::FlatMap& a, const StreamForm::FlatMap& b) const {
    return lambda_values_equal(a.fun, b.fun, level) && streams_equal(a.inner, b.inner, level) &&
           *a.codomain_to_stream == *b.codomain_to_stream;
  }
  bool operator()(const StreamForm::Product& a, const StreamForm::Product& b) const {
    if (a.components.size() != b.components.size()) return false;
    for (std::size_t i = 0; i < a.components.size(); ++i)
      if (!stream_forms_equal(a.components[i], b.components[i], level)) return false;
    return true;
  }
  bool operator()(const StreamForm::Enumerate& a, const StreamForm::Enumerate& b) const {
    return streams_equal(a.inner, b.inner, level);
  }
  bool operator()(const StreamForm::Unique& a, const StreamForm::Unique& b) const {
    return streams_equal(a.inner, b.inner, level);
  }
  bool operator()(const StreamForm::StreamPair& a, const StreamForm::StreamPair& b) const {
    return streams_equal(a.lhs, b.lhs, level) && streams_equal(a.rhs, b.rhs, level);
  }
};

// Each nesting level of values, stream forms and neutral terms is one step of a depth-guarded
// traversal (comparing has no side effects, so an abandoned run is simply run again).
template <class F>
bool compare_guarded(F&& compare) {
  return ast::run_guarded([&] {
    ast::RecursionStep step;
    return compare();
  });
}

}  // namespace

Value neutral_probe(std::uint64_t level) {
  return neutral_value(NeutralTerm{NeutralTerm::Var{level}});
}

bool values_equal(const Value& a, const Value& b, std::uint64_t level) {
  if (a.kind() != b.kind()) return false;
  return compare_guarded([&] {
    return std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          return SameKindEqual{level}(x, std::get<T>(b.node()));
        },
        a.node());
  });
}

bool value_slices_equal(std::span<const Value> a, std::span<const Value> b, std::uint64_t level) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!values_equal(a[i], b[i], level)) return false;
  return true;
}

bool lambda_values_equal(const Lam& a, const Lam& b, std::uint64_t level) {
  const Value left = a(neutral_probe(level));
  const Value right = b(neutral_probe(level));
  return values_equal(left, right, level + 1);
}

bool dict_values_equal(const containers::DelayedDict<Value>& a,
                       const containers::DelayedDict<Value>& b, std::uint64_t level) {
  const auto left = containers::materialize_delayed_dict(a);
  const auto right = containers::materialize_delayed_dict(b);
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const auto& [left_key, left_value] = left.entry_at(i);
    const auto& [right_key, right_value] = right.entry_at(i);
    if (!(left_key == right_key) || !values_equal(left_value, right_value, level)) return false;
  }
  return true;
}

bool stream_forms_equal(const StreamForm& a, const StreamForm& b, std::uint64_t level) {
  if (a.kind() != b.kind()) return false;
  return compare_guarded([&] {
    return std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          return SameFormEqual{level}(x, std::get<T>(b.node));
        },
        a.node);
  });
}

bool neutral_terms_equal(const NeutralTerm& a, const NeutralTerm& b, std::uint64_t level) {
  if (a.node.index() != b.node.index()) return false;
  return compare_guarded([&] {
    const NeutralParts left = neutral_parts(a);
    const NeutralParts right = neutral_parts(b);
    if (left.codes != right.codes || left.terms.size() != right.terms.size() ||
        left.values.size() != right.values.size())
      return false;
    for (std::size_t i = 0; i < left.terms.size(); ++i)
      if (!neutral_terms_equal(*left.terms[i], *right.terms[i], level)) return false;
    for (std::size_t i = 0; i < left.values.size(); ++i)
      if (!values_equal(*left.values[i], *right.values[i], level)) return false;
    return true;
  });
}

}  // namespace bq::values
