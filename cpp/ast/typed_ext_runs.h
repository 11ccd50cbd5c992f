// Typed annotations in runs over numbered nodes (the wraps or the additions of a compact sum, in
// order): each run names the first node it covers and an annotation of a table that holds each
// distinct one once, so that a sum whose nodes take turns between a few annotations (a negation
// and a product at alternate levels, the two additions of a difference added to a sum) keeps 16
// bytes a run, not a copy of its annotation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ast/phase.h"

namespace bq::ast {

class TypedExtRuns {
 public:
  // Adds an annotation to the table; its index, for the runs that take it.
  std::uint32_t add_ext(TypedExt ext);
  // A run from node `first` on (after the runs so far) of the table's annotation `ext`.
  void add_run(std::size_t first, std::uint32_t ext) { runs_.push_back({first, ext}); }

  std::size_t run_count() const { return runs_.size(); }
  // The distinct annotations, each taken by some run.
  const std::vector<TypedExt>& exts() const { return exts_; }

  // The annotation of node `number`. `run` is the reader's place among the runs, moved on to
  // the run that covers it: nodes are asked for in order.
  const TypedExt& at(std::size_t number, std::size_t& run) const {
    while (run + 1 < runs_.size() && runs_[run + 1].first <= number) ++run;
    return exts_[runs_.at(run).ext];
  }
  // Whether nodes 0 to `count` - 1 have equal annotations here and in `other`, compared once
  // per stretch that neither's runs divide.
  bool same_over(const TypedExtRuns& other, std::size_t count) const;

 private:
  struct Run {
    std::size_t first;
    std::uint32_t ext;
  };
  std::vector<Run> runs_;
  std::vector<TypedExt> exts_;
};

}  // namespace bq::ast
