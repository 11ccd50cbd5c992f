// The text of a sum's terms written once per template and filled in per record. A record's term
// differs from the others of its template only in its literal values (its coefficient and the
// subscripts of its elements), and the printer writes each literal by itself, as
// `render_latex_number` does. So the text of a term, with the text of each of its values cut out
// as a hole, serves every record of its template whose values print alike: each record then
// only writes its values into the holes.
//
// The cut is taken from the text of a record rendered the whole way, where each of its values'
// texts stands exactly once, and held to the next such record's whole rendering (the same text
// and the same count against the text's budget) before any record takes it. Values whose text
// could depend on where they stand or what stands beside them (negative, 0 and 1, a power of
// ten, past 2^53, not finite) never take it; neither does a template that fails to cut or to
// agree a few times.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/term_sum.h"
#include "latex/document/builders.h"
#include "support/text_budget.h"

namespace bq::latex {

// The text of a node as the display math that holds it prints it: in math mode. The printer
// writes a node the same way wherever it stands (only the mode passes down), so a text is its
// pieces' texts in order.
void append_math_mode_text(std::string& out, const LatexNode& node);
std::string math_mode_text(const LatexNode& node);

// A text cut at the places of the values it holds: the pieces around them (one more than the
// holes) and the value each gap takes, in the order of the text; and what writing the text
// counted against the text's budget.
struct TextCut {
  std::vector<std::string> pieces;
  std::vector<std::uint32_t> holes;
  std::uint64_t charge = 0;
};
enum class CutOutcome : std::uint8_t { Cut, NotOnce, Overlapping };
// Cuts `text` at the only place of each of the `count` values' texts `values`: NotOnce when one
// stands elsewhere too or nowhere, Overlapping when two places overlap.
CutOutcome cut_at_only_places(std::string_view text, const std::string* values, std::size_t count,
                              TextCut& cut);

class TermTexts {
 public:
  // Appends the text of the record's term, `render` giving it the whole way (as a string, with
  // its budget charged) when no cut serves it. `level` is what the term is rendered at.
  template <class Render>
  void append(std::string& out, const ast::TermTemplate& t, const ast::TermValues& values,
              unsigned level, Render&& render) {
    Holes holes;
    if (!hole_texts(t.shape, values, holes)) {
      out += render();
      return;
    }
    Entry* found = entry_for(t, values, level);
    if (found == nullptr) {
      out += render();
      return;
    }
    Entry& entry = *found;
    if (entry.ready) {
      support::charge_text(entry.cut.charge);
      fill(out, entry.cut, holes);
      return;
    }
    if (entry.tries >= kTries) {
      out += render();
      return;
    }
    const std::uint64_t left = support::text_budget_left();
    std::string text = render();
    const std::uint64_t charge = left - support::text_budget_left();
    learn(entry, text, holes, charge);
    out += text;
  }

 private:
  static constexpr int kTries = 4;
  static constexpr int kMostMisses = 64;
  // Keys kept at most: a chain whose records each write a template of their own (a wrap's factor
  // drifting from record to record) would otherwise keep an entry, and a cut, per record.
  static constexpr std::size_t kMostEntries = 4096;
  static constexpr std::size_t kMaxHoles = 1 + ast::kMaxTermIndices;

  // The texts of a record's values, in the order of `Cut::holes` numbering: its coefficient
  // (when it has one) first, then its positions.
  struct Holes {
    std::size_t count = 0;
    std::string texts[kMaxHoles];
    double values[kMaxHoles];
  };
  using Cut = TextCut;
  struct Entry {
    bool ready = false;
    bool cut_taken = false;  // `cut` waits for a record to agree with it
    int tries = 0;
    int misses = 0;  // records whose values' texts did not stand once each
    Cut cut;
  };

  static bool hole_texts(const ast::TermShape& shape, const ast::TermValues& values, Holes& holes);
  // Null for a key met when kMostEntries are kept.
  Entry* entry_for(const ast::TermTemplate& t, const ast::TermValues& values, unsigned level);
  static void fill(std::string& out, const Cut& cut, const Holes& holes);
  static void learn(Entry& entry, const std::string& text, const Holes& holes,
                    std::uint64_t charge);

  // By the record's typed term key (its template and the classes of its literals), the level
  // and whether its float coefficient is a whole number.
  using Key = std::pair<std::uint64_t, std::uint32_t>;
  std::map<Key, Entry> entries_;
  Key last_key_{};
  Entry* last_ = nullptr;
};

}  // namespace bq::latex
