// The template of a plain term (`x[i]`, `c * x[i]`, `x[i] * c`) that grows a compact tree on its
// own, found the way written::template_for finds it, with the term read on the way in one walk
// when it is written as one of the newest templates' terms.
#pragma once

#include <cstdint>
#include <optional>

#include "ast/expr.h"
#include "ast/term_sum.h"

namespace bq::ast {

// The newest of the last templates of `records` written alike with no wraps (no operator, span
// or metadata of their own: a tree's terms) whose term `term` is written as, which is where the
// search stops first, the term read into `values` (its template id aside); tried for the newest
// few only, those of other forms, with wraps or written otherwise passed over unread. Nothing
// when none of those is (a term of a new place, of a template further back, or no term).
// Precondition: `term` is an element, or a product of a literal and an element. Unless
// `remember` is false, the reads are remembered for the same term read again against the same
// template's term (a level's term read where it compacts a side, then where its tree grows).
std::optional<std::uint32_t> newest_template_written_as(const TermRecords& records,
                                                        const ExprRef<LatexPhase>& term,
                                                        TermValues& values, bool remember = true);

// The term's template in `records` (newest_template_written_as's, else the one the search finds
// or adds for the term read) and its values, the template id among them; nothing when it reads
// as no term. Precondition: as newest_template_written_as's.
std::optional<TermShape> read_with_template(TermRecords& records, const ExprRef<LatexPhase>& term,
                                            TermValues& values);

}  // namespace bq::ast
