// Finding the template of a plain term that grows a tree on its own (plain_term_templates.h).
#include "ast/plain_term_templates.h"

#include <algorithm>
#include <array>
#include <memory>

#include "ast/term_sum_builder.h"
#include "ast/written_terms.h"
#include "support/fast_roads.h"
#include "support/main_thread.h"

namespace bq::ast {

namespace {

using L = LatexExpr;
using LRef = ExprRef<LatexPhase>;

// The one form a plain term reads in, if it reads as a term at all: an element, or the product
// of a literal and an element in the order written.
TermForm plain_term_form(const LRef& term) {
  if (term->inner.is<L::Subscript>()) return TermForm::Element;
  const auto& product = *term->inner.get_if<L::OverloadedBinaryNumeric>();
  return product.lhs->inner.is<L::Literal>() ? TermForm::CoefficientElement
                                             : TermForm::ElementCoefficient;
}

// The plain terms read last as written as a template's term, and the values they read: the `t`
// of a level of `(t - e, (e + t) * f, -(e + t))[k]` is read when the level compacts the
// spelling kept before (and taken as read where the level's tree grows by it), then again where
// the next level compacts the spelling kept into the tree that grows by it, each time against
// the same template's term (two are remembered: the compaction reads the last level's term
// between the reads of this level's, so that a new read replaces the one made first, however
// often either was asked for since). Main thread only
// (the others read again); each cell held weakly, which keeps its block from being reused while
// remembered, so that equal addresses are the same immutable cells. Never destroyed: a block
// given back at exit would reach a pool torn down before it.
struct TermReadAs {
  std::weak_ptr<const Located<L>> term;
  std::weak_ptr<const Located<L>> model;
  const Located<L>* term_address = nullptr;
  const Located<L>* model_address = nullptr;
  TermValues values;
};
struct LastTermsReadAs {
  std::array<TermReadAs, 2> reads;
  std::size_t older = 0;  // the one read first: a new read replaces it
};
LastTermsReadAs& last_terms_read_as() {
  static auto* last = new LastTermsReadAs();
  return *last;
}

// written::read_written_as(term, model, shape, values), `shape` the one of `model`'s template
// (a term cell has one shape), remembered for the terms read last.
bool read_written_as_model(const LRef& term, const LRef& model, const TermShape& shape,
                           TermValues& values) {
  if (!support::on_main_thread() || support::general_road_only())
    return written::read_written_as(term, model, shape, values);
  LastTermsReadAs& last = last_terms_read_as();
  for (std::size_t k = 0; k < last.reads.size(); ++k) {
    const TermReadAs& read = last.reads[k];
    if (read.term_address != term.get() || read.model_address != model.get() ||
        read.term.expired() || read.model.expired())
      continue;
    values = read.values;
    return true;
  }
  if (!written::read_written_as(term, model, shape, values)) return false;
  last.reads[last.older] = {term.shared(), model.shared(), term.get(), model.get(), values};
  last.older = 1 - last.older;
  return true;
}

}  // namespace

std::optional<std::uint32_t> newest_template_written_as(const TermRecords& records,
                                                        const LRef& term, TermValues& values,
                                                        bool remember) {
  constexpr std::size_t kTried = 2;  // walks of a term that finds none, before the search
  const TermForm form = plain_term_form(term);
  const auto count = static_cast<std::uint32_t>(records.template_count());
  const std::uint32_t searched = std::min(count, kTemplatesSearched);
  std::size_t tried = 0;
  for (std::uint32_t k = 0; k < searched && tried < kTried; ++k) {
    const std::uint32_t id = count - 1 - k;
    const TermTemplate& t = records.template_at(id);
    // A tree's term has no span or metadata of its own: told without building empty ones.
    if (t.shape.form != form || !t.wraps.empty() || t.op.inner != BinaryNumericOp::Add ||
        t.op.src_span.is_real() || t.node_span.is_real() || !t.node_ext.is_empty())
      continue;
    ++tried;
    // A term written at another place than the template's reads as no term written as it (the
    // walk compares the root's span first): told without the walk.
    if (!written::same_cell(term->src_span, t.term->src_span)) continue;
    if (remember ? read_written_as_model(term, t.term, t.shape, values)
                 : written::read_written_as(term, t.term, t.shape, values))
      return id;
    values = TermValues{};  // no part of a walk given up is left for the next
  }
  return std::nullopt;
}

std::optional<TermShape> read_with_template(TermRecords& records, const LRef& term,
                                            TermValues& values) {
  if (const std::optional<std::uint32_t> id = newest_template_written_as(records, term, values)) {
    values.template_id = *id;
    return records.template_at(*id).shape;
  }
  const std::optional<TermShape> shape = written::read_term(term, values);
  if (!shape) return std::nullopt;
  const Located<BinaryNumericOp> no_op{BinaryNumericOp::Add, {}};
  values.template_id = written::template_for(records, term, *shape, no_op, {}, {}, {});
  return shape;
}

}  // namespace bq::ast
