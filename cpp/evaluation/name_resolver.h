// What the evaluator of lowered expressions needs from whoever owns the instance: the value of
// a free name and the labels of a category label. The instance compiler implements it over its
// state; instance generation can implement it over the data it draws.
//
// Values the evaluator returns may outlive the call (lazy tensors, streams and lambdas read
// their inputs on demand), so the evaluator keeps the resolver alive through a shared pointer.
#pragma once

#include <expected>
#include <memory>

#include "model/instance_data/category_label_values.h"
#include "model/instance_data/listed_label_sets.h"
#include "support/interner.h"
#include "values/value.h"

namespace bq::evaluation {

class NameResolver {
 public:
  virtual ~NameResolver() = default;

  // The value of a placeholder, a decision-variable family or a named expression; an unknown
  // name fails with the namespace error `UndefinedParameter` (empty call stack).
  virtual values::EvalResult<values::Value> lookup_compiled_value(support::Symbol name) const = 0;

  // The shared labels of a category label; an unknown one fails with `UndefinedCategoryLabel`
  // (empty call stack).
  virtual std::expected<model::SharedLabelValues, values::EvalError> lookup_category_label(
      support::Symbol name) const = 0;

  // The label sets of texts listed in the model, when the resolver keeps them for the whole
  // compilation (the instance compiler does); nothing otherwise.
  virtual const model::ListedLabelSets* listed_label_sets() const { return nullptr; }
};

using SharedNameResolver = std::shared_ptr<const NameResolver>;

}  // namespace bq::evaluation
