// The definitions registered under one constraint name, in registration order. Nearly every name
// keeps exactly one (a loop's `f"c{i}"`), so the first is held in place and a vector is made
// only for the second and later ones: a problem of 10^5 named rows keeps one word per name for
// the vector it mostly lacks. A definition is shared, never changed: the `Constraint` object a
// row was built as and the problem it was added to hold the same one, so `p += c` copies no
// tree, name or span. Read like a vector (size, index, iteration); only appended to.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "ast/cell_pool.h"
#include "ast/located.h"
#include "model/constraint.h"
#include "typing/views/row_cells.h"
#include "support/debug_writer.h"

namespace bq::model {

// A constraint definition as problems and `Constraint` objects hold it.
using SharedConstraint = std::shared_ptr<const ast::Located<Constraint>>;

// `definition` in a shared cell of its own, carved from `cells`: a loop of named rows makes one a
// row and keeps it, so the heap would have no freed block at hand. The owner of `cells` (a
// problem's payload) lets go of its slabs as it dies, so a process compiling problem after
// problem reuses their room.
SharedConstraint share_constraint(ast::Located<Constraint>&& definition, typing::RowCells& cells);
// In a pooled cell of the heap's, for a definition made apart from any such owner.
SharedConstraint share_constraint(ast::Located<Constraint>&& definition);

class ConstraintDefinitions {
 public:
  using value_type = ast::Located<Constraint>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ConstraintDefinitions::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return (*of_)[at_]; }
    pointer operator->() const { return &(*of_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++at_;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.at_ == b.at_;
    }

   private:
    friend class ConstraintDefinitions;
    const_iterator(const ConstraintDefinitions* of, std::size_t at) : of_(of), at_(at) {}
    const ConstraintDefinitions* of_ = nullptr;
    std::size_t at_ = 0;
  };

  ConstraintDefinitions() = default;
  ConstraintDefinitions(const ConstraintDefinitions& other)
      : first_(other.first_),
        rest_(other.rest_ ? std::make_unique<std::vector<SharedConstraint>>(*other.rest_)
                          : nullptr) {}
  ConstraintDefinitions(ConstraintDefinitions&&) noexcept = default;
  ConstraintDefinitions& operator=(const ConstraintDefinitions& other) {
    if (this != &other) *this = ConstraintDefinitions(other);
    return *this;
  }
  ConstraintDefinitions& operator=(ConstraintDefinitions&&) noexcept = default;
  ~ConstraintDefinitions() = default;

  bool empty() const { return first_ == nullptr; }
  std::size_t size() const { return first_ ? 1 + (rest_ ? rest_->size() : 0) : 0; }
  const value_type& front() const { return *first_; }
  const value_type& operator[](std::size_t k) const { return *shared(k); }
  // The `k`th definition's cell, for a holder that shares it.
  const SharedConstraint& shared(std::size_t k) const { return k == 0 ? first_ : (*rest_)[k - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // `definition` after the others (never null).
  void push_back(SharedConstraint definition) {
    if (!first_) {
      first_ = std::move(definition);
    } else {
      if (!rest_) rest_ = std::make_unique<std::vector<SharedConstraint>>();
      rest_->push_back(std::move(definition));
    }
  }

 private:
  SharedConstraint first_;                               // null while there is none
  std::unique_ptr<std::vector<SharedConstraint>> rest_;  // null until a second definition
};

// A list of the definitions, as a vector of them is written.
void debug_fmt(support::DebugWriter& w, const ConstraintDefinitions& definitions);

}  // namespace bq::model
