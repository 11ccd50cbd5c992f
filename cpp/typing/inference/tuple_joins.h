// The join of a list's tuple (or array, or dict) elements, component by component (an array's
// element beside its shape, a dict's value beside its key), with the names of literal string
// components gathered in place: a list of labelled tuples (a network's arcs written in Python), of
// lists of labels or of dicts of labels typed in time linear in its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "typing/type_terms.h"

namespace bq::typing {

// Folds tuples into a tuple, arrays into an array or dicts into a dict, as `join_types` would,
// one after another. A literal string component's join copies its set of names to add one (a
// list of n labelled tuples cost n^2): here a component's names, when fewer than its set's, are
// kept in order and added at the end or before any other kind of component meets it, which gives
// the same names in the same order, located as the join leaves them. Every other component is
// joined by `join_types` on its own (nested tuples component by component again, an array's
// element beside its shape, a dict's value beside its key), as the join of the tuples joins it.
class TupleJoins {
 public:
  // Whether `next` joins into `joined` as a tuple of the same arity, an array with an array or a
  // dict with a dict, which a run takes.
  static bool pair_off(const Type& joined, const Type& next);

  // A run from `joined`, a tuple, an array or a dict.
  explicit TupleJoins(const Type& joined);
  TupleJoins(TupleJoins&&) noexcept;
  TupleJoins& operator=(TupleJoins&&) noexcept;
  ~TupleJoins();

  // Whether `next` is of the run's kind: a tuple of its arity, an array, a dict.
  bool takes(const Type& next) const;
  // Joins `next` (which the run takes) in: false when the two have no join.
  bool join(const Type& next);
  // The join so far.
  Type result();

  class Slot;  // one component's join

 private:
  std::unique_ptr<Slot> root_;  // of the tuple, array or dict
  std::uint8_t parted_;         // which kind of type the run takes
  std::size_t arity_;           // a tuple's components, 0 for any other kind
};

}  // namespace bq::typing
