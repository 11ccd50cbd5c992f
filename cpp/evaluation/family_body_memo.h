// The lowered body of the family compiled last, kept to lower the next one without the walk
// when the two typed bodies differ only in the values of integer and float literals: a family
// defined for each row in a Python loop (`lambda j: x[i, j] <= y[j]`) is typed from the first
// row's tree with the row's index put in (typing/views/family_typing_memo.h), so its body
// shares every other cell with the kept one; a constraint side written in a Python loop
// (`c[i] * x[i] + x[i + 1]`) is built at the same call sites, whose spans are the same cells,
// each row with its own numbers. The kept module is taken with those literal nodes set to the
// new values, which is the module lowering gives when no node merges or parts by the change;
// anything else (another cell, a shared sub-expression, a value met elsewhere) is lowered as
// before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "compiler_ir/lower.h"
#include "compiler_ir/module.h"
#include "evaluation/entry_points.h"

namespace bq::evaluation {

struct LoweredBody {
  compiler_ir::IrModuleRef module;
  compiler_ir::LoweredRoot root;
};

// For the families of one compile; it points into the model, which outlives it.
class FamilyBodyMemo {
 public:
  LoweredBody lower(const CheckedExpr& body);

  // The lists a match of two bodies works in, kept from one family to the next.
  struct Scratch {
    std::vector<std::pair<compiler_ir::NodeId, std::int64_t>> literals;
    std::vector<std::pair<compiler_ir::NodeId, double>> floats;
    std::vector<compiler_ir::NodeId> passed;
    std::vector<bool> changed;
    std::vector<bool> reaches;
    std::vector<std::int64_t> others;
    std::vector<double> other_floats;
    std::vector<std::pair<compiler_ir::NodeId, compiler_ir::IrNode>> replaced;
  };

 private:
  const CheckedExpr* body_ = nullptr;
  LoweredBody lowered_;
  Scratch scratch_;
};

// The body lowered into a module of its own, without a memo.
LoweredBody lower_body(const CheckedExpr& body);

}  // namespace bq::evaluation
