/*
 * Feeds a value to one ByteHasher as a sequence of writes. Values, stream forms and neutral terms
 * each have an entry function that writes a tag for the kind and then the parts in a fixed order,
 * and the three call one another wherever one holds another. What counts is the exact sequence of
 * writes, so counts, flags and end marks go in beside the contents. The level travels down with
 * the hasher and grows by one inside each lambda.
 */
#include "values/value_hash.h"

#include <bit>
#include <type_traits>

#include "ast/deep_recursion.h"
#include "containers/jagged_whole.h"
#include "values/neutral_parts.h"
#include "values/value_equality.h"

namespace bq::values {
namespace {

using containers::ByteHasher;

// Two numbers whose to_f64 results are equal feed the same bits, however they are stored.
void hash_number(numbers::Number n, ByteHasher& h) {
  h.write_u64(std::bit_cast<std::uint64_t>(n.to_f64() + 0.0));
}

// The index of the alternative goes before each part, so the integer 1 and the string "1" feed
// different bytes.
void hash_key(const containers::Subscript& key, ByteHasher& h) {
  h.write_u64(key.items.size());
  for (const containers::SubscriptItem& item : key.items) {
    h.write_u64(item.value.index());
    if (item.is_integer()) {
      h.write_u64(static_cast<std::uint64_t>(item.as_integer()));
    } else {
      h.write(item.as_string());
      // The byte 0xff does not occur in valid UTF-8 text, so it marks where the string ends.
      h.write_u8(0xff);
    }
  }
}

// The flag comes first so that neighbouring absent parts keep their places: a slice with only a
// start writes 1, start, 0, 0, one with only a stop writes 0, 1, stop, 0.
void hash_optional(const std::optional<Value>& v, ByteHasher& h, std::uint64_t level) {
  if (!v) {
    h.write_u64(0);
    return;
  }
  h.write_u64(1);
  hash_value_tree(*v, h, level);
}

// A lambda is fed through its result on the probe of the level.
void hash_lambda(const Lam& lam, ByteHasher& h, std::uint64_t level) {
  // The result is hashed one level further down, so a lambda inside it gets another probe. For x
  // -> y -> x the inner result is the probe of level 0, for x -> y -> y that of level 1, and the
  // two are told apart.
  const Value result = lam(neutral_probe(level));
  hash_value_tree(result, h, level + 1);
}

void hash_array(const containers::DelayedArray<Value>& array, ByteHasher& h, std::uint64_t level) {
  // Rank and shape go before the elements, so a 2 by 3 and a 3 by 2 array of the same elements
  // differ. Every element is read, which runs the function of a delayed array.
  h.write_u64(array.ndim());
  for (std::size_t d : array.shape()) h.write_u64(d);
  array.for_each_indexed([&](containers::Index, const Value& element) {
    hash_value_tree(element, h, level);
    return true;
  });
}

void hash_jagged(const containers::DelayedJaggedArray<Value>& array, ByteHasher& h,
                 std::uint64_t level) {
  // The delayed array is made whole first because the nested walk needs its data; the depth is fed
  // as well, since empty levels have no elements to show it.
  const containers::JaggedArray<Value> whole = containers::materialize_jagged(array);
  containers::hash_nested_vec(whole.data, h, [&](ByteHasher& h, const Value& element) {
    hash_value_tree(element, h, level);
  });
  h.write_u64(array.depth());
}

// The caller has already written the kind, so an overload adds only what tells two values of that
// kind apart.
struct PayloadHash {
  ByteHasher& h;
  std::uint64_t level;

  void operator()(const Constant& v) const { hash_number(v.number, h); }
  void operator()(const Bool& v) const { h.write_u8(v.value ? 1 : 0); }
  void operator()(const Lam& v) const { hash_lambda(v, h, level); }
  void operator()(const String& v) const {
    h.write(v.text);
    h.write_u8(0xff);
  }
  void operator()(const Tuple& v) const {
    h.write_u64(v.items.size());
    for (const Value& item : v.items) hash_value_tree(item, h, level);
  }
  void operator()(const Dict& v) const {
    // Each key is followed by its value in the order of the keys, so the same entries in another
    // order make another sequence.
    v.dict.keys.for_each_indexed([&](containers::Index, const containers::Subscript& key) {
      hash_key(key, h);
      hash_value_tree(v.dict.get(key), h, level);
      return true;
    });
  }
  void operator()(const Comparison& v) const {
    h.write_u64(static_cast<std::uint64_t>(v.op));
    hash_value_tree(*v.lhs, h, level);
    hash_value_tree(*v.rhs, h, level);
  }
  void operator()(const Tensor& v) const { hash_array(v.array, h, level); }
  void operator()(const JaggedArray& v) const { hash_jagged(v.array, h, level); }
  void operator()(const Function& v) const { h.write_u64(hash_function_repr(v.repr)); }
  void operator()(const Slice& v) const {
    hash_optional(v.parts->start, h, level);
    hash_optional(v.parts->stop, h, level);
    hash_optional(v.parts->step, h, level);
  }
  void operator()(const Stream& v) const { hash_stream_form(*v.form, h, level); }
  void operator()(const Option& v) const { hash_optional(*v.value, h, level); }
  void operator()(const Neutral& v) const { hash_neutral_term(*v.term, h, level); }
  void operator()(const Error&) const {}
};

// A stream is hashed by how it is built, not by the elements it would give: a Range from 0 to 3
// and a FromTensor over 0, 1, 2 already differ in their tags.
struct FormHash {
  ByteHasher& h;
  std::uint64_t level;

  void inner(const std::shared_ptr<const StreamForm>& s) const { hash_stream_form(*s, h, level); }

  void operator()(const StreamForm::FromTensor& s) const { hash_array(s.array, h, level); }
  void operator()(const StreamForm::FromJaggedArray& s) const { hash_jagged(s.array, h, level); }
  void operator()(const StreamForm::Range& s) const {
    h.write_u64(s.start);
    h.write_u64(s.end);
  }
  void operator()(const StreamForm::Map& s) const {
    hash_lambda(s.fun, h, level);
    inner(s.inner);
  }
  void operator()(const StreamForm::Filter& s) const {
    hash_lambda(s.pred, h, level);
    inner(s.inner);
  }
  void operator()(const StreamForm::FlatMap& s) const {
    hash_lambda(s.fun, h, level);
    inner(s.inner);
    // Only the alternative of the codomain evidence is fed, not its contents; flat maps that
    // differ just there share a hash.
    h.write_u64(s.codomain_to_stream->node.index());
  }
  void operator()(const StreamForm::Product& s) const {
    h.write_u64(s.components.size());
    for (const StreamForm& c : s.components) hash_stream_form(c, h, level);
  }
  void operator()(const StreamForm::Enumerate& s) const { inner(s.inner); }
  void operator()(const StreamForm::Unique& s) const { inner(s.inner); }
  void operator()(const StreamForm::StreamPair& s) const {
    inner(s.lhs);
    inner(s.rhs);
  }
};

// Each nesting level is one step of a depth-guarded traversal. The outermost level feeds a copy
// of the hasher (the traversal may be abandoned and run again on the large stack) and keeps it
// once the traversal has finished.
template <class F>
void hash_guarded(ByteHasher& hasher, F&& feed) {
  // A nonzero depth means an enclosing step is running under the guard, so this level writes
  // straight into the hasher it was given, which is the outermost level's copy.
  if (ast::recursion_state().depth != 0) {
    ast::RecursionStep step;
    feed(hasher);
    return;
  }
  hasher = ast::run_guarded([&] {
    ByteHasher copy = hasher;
    ast::RecursionStep step;
    feed(copy);
    return copy;
  });
}

}  // namespace

void hash_value_tree(const Value& v, ByteHasher& hasher, std::uint64_t level) {
  hash_guarded(hasher, [&](ByteHasher& h) {
    h.write_u64(static_cast<std::uint64_t>(v.kind()));
    std::visit(PayloadHash{h, level}, v.node());
  });
}

void hash_stream_form(const StreamForm& form, ByteHasher& hasher, std::uint64_t level) {
  hash_guarded(hasher, [&](ByteHasher& h) {
    h.write_u64(static_cast<std::uint64_t>(form.kind()));
    std::visit(FormHash{h, level}, form.node);
  });
}

// The term is split into integer codes, sub-terms and values, fed in that order after the index of
// its alternative.
void hash_neutral_term(const NeutralTerm& term, ByteHasher& hasher, std::uint64_t level) {
  hash_guarded(hasher, [&](ByteHasher& h) {
    h.write_u64(term.node.index());
    const NeutralParts parts = neutral_parts(term);
    for (std::uint64_t code : parts.codes) h.write_u64(code);
    for (const NeutralTerm* t : parts.terms) hash_neutral_term(*t, h, level);
    for (const Value* v : parts.values) hash_value_tree(*v, h, level);
  });
}

// The key seeds the hasher, so hashes can be compared only when made with the same key. The walk
// starts at level 0.
std::uint64_t hash_value(const Value& v, std::uint64_t key) {
  ByteHasher hasher(key);
  hash_value_tree(v, hasher);
  return hasher.finish();
}

}  // namespace bq::values
