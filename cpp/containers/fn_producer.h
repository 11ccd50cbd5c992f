// A producer interface (`R call(Arg) const`) implemented by a callable: the one adapter behind
// the array, value and length producers made from lambdas.
#pragma once

#include <utility>

namespace bq::containers {

template <class Base, class R, class Arg, class F>
class FnProducer final : public Base {
 public:
  explicit FnProducer(F f) : f_(std::move(f)) {}
  R call(Arg arg) const override { return f_(arg); }

 private:
  F f_;
};

}  // namespace bq::containers
