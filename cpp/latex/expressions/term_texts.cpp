#include "latex/expressions/term_texts.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "ast/latex_print.h"
#include "latex/document/builders.h"
#include "latex/expressions/numbers.h"
#include "support/float_text.h"

namespace bq::latex {

void append_math_mode_text(std::string& out, const LatexNode& node) {
  ast::append_latex_math_text(out, node);
}

std::string math_mode_text(const LatexNode& node) {
  std::string text;
  ast::append_latex_math_text(text, node);
  return text;
}

namespace {

// Values below this print positionally at any level (no power of ten), each digit exact.
constexpr double kPositional = 1e15;
constexpr double kSmallestPositional = 1e-4;

bool whole_float(double d) { return std::floor(d) == d; }

// The printer's text of a number.
std::string number_text(double value) { return math_mode_text(render_latex_number(value, 0)); }

// The digits the printer writes for a number it writes positionally (a hole's value): its text
// as `render_latex_number` makes it, without the node around it. `learn` holds the two to
// agree.
std::string positional_text(double value) { return support::plain_float_text(value); }

}  // namespace

bool TermTexts::hole_texts(const ast::TermShape& shape, const ast::TermValues& values,
                           Holes& holes) {
  holes.count = 0;
  if (ast::has_coefficient(shape.form)) {
    // 0 and 1 may be dropped or folded by what renders them: never cut.
    double d = 0;
    if (shape.float_coefficient) {
      d = values.float_coefficient();
      if (!(d >= kSmallestPositional && d < kPositional) || d == 1.0) return false;
    } else {
      const std::int64_t c = values.integer_coefficient();
      if (c < 2 || static_cast<double>(c) >= kPositional) return false;
      d = static_cast<double>(c);
    }
    holes.values[holes.count] = d;
    holes.texts[holes.count++] = positional_text(d);
  }
  for (std::size_t i = 0; i < shape.index_count; ++i) {
    const std::int64_t v = values.indices[i];
    if (v < 0 || static_cast<double>(v) >= kPositional) return false;
    holes.values[holes.count] = static_cast<double>(v);
    holes.texts[holes.count++] = positional_text(static_cast<double>(v));
  }
  return true;
}

TermTexts::Entry* TermTexts::entry_for(const ast::TermTemplate& t, const ast::TermValues& values,
                                       unsigned level) {
  const ast::TermShape& shape = t.shape;
  const bool whole = shape.float_coefficient && ast::has_coefficient(shape.form) &&
                     whole_float(values.float_coefficient());
  const Key key{ast::typed_term_key(t, values), level << 1 | (whole ? 1U : 0U)};
  if (last_ == nullptr || key != last_key_) {
    auto found = entries_.find(key);
    if (found == entries_.end()) {
      if (entries_.size() >= kMostEntries) return nullptr;
      found = entries_.try_emplace(key).first;
    }
    last_ = &found->second;
    last_key_ = key;
  }
  return last_;
}

void TermTexts::fill(std::string& out, const Cut& cut, const Holes& holes) {
  out += cut.pieces.front();
  for (std::size_t k = 0; k < cut.holes.size(); ++k) {
    out += holes.texts[cut.holes[k]];
    out += cut.pieces[k + 1];
  }
}

namespace {

// Where `needle` stands in `text` when it stands there exactly once (overlaps counted).
std::size_t only_place(std::string_view text, std::string_view needle) {
  const std::size_t at = text.find(needle);
  if (at == std::string_view::npos || text.find(needle, at + 1) != std::string_view::npos)
    return std::string_view::npos;
  return at;
}

}  // namespace

CutOutcome cut_at_only_places(std::string_view text, const std::string* values, std::size_t count,
                              TextCut& cut) {
  std::vector<std::pair<std::size_t, std::uint32_t>> places;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = only_place(text, values[k]);
    if (at == std::string_view::npos) return CutOutcome::NotOnce;
    places.emplace_back(at, static_cast<std::uint32_t>(k));
  }
  std::sort(places.begin(), places.end());
  cut.pieces.clear();
  cut.holes.clear();
  std::size_t from = 0;
  for (const auto& [at, hole] : places) {
    if (at < from) return CutOutcome::Overlapping;
    cut.pieces.emplace_back(text.substr(from, at - from));
    cut.holes.push_back(hole);
    from = at + values[hole].size();
  }
  cut.pieces.emplace_back(text.substr(from));
  return CutOutcome::Cut;
}

void TermTexts::learn(Entry& entry, const std::string& text, const Holes& holes,
                      std::uint64_t charge) {
  for (std::size_t k = 0; k < holes.count; ++k)
    if (holes.texts[k] != number_text(holes.values[k])) {
      entry.tries = kTries;
      return;
    }
  if (entry.cut_taken) {
    std::string filled;
    fill(filled, entry.cut, holes);
    if (filled == text && charge == entry.cut.charge) {
      entry.ready = true;
      return;
    }
    entry.cut_taken = false;
    ++entry.tries;
    if (entry.tries >= kTries) return;
  }
  Cut cut;
  cut.charge = charge;
  switch (cut_at_only_places(text, holes.texts, holes.count, cut)) {
    case CutOutcome::Cut:
      entry.cut = std::move(cut);
      entry.cut_taken = true;
      return;
    case CutOutcome::NotOnce:
      // Values whose texts stand twice (x_{3,13}) show nothing of the cut: a later record's may
      // stand once, up to a bound on the records tried so.
      if (++entry.misses >= kMostMisses) entry.tries = kTries;
      return;
    case CutOutcome::Overlapping:
      break;
  }
  ++entry.tries;
}

}  // namespace bq::latex
