#include "latex/problem/problem_latex.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

#include "ast/latex_print.h"
#include "egraph/tree/walk_once.h"
#include "latex/document/builders.h"
#include "latex/expressions/avoided_names.h"
#include "latex/expressions/term_texts.h"
#include "latex/items/decision_var_bounds.h"
#include "latex/items/expression_display.h"
#include "latex/items/item_binders.h"
#include "latex/items/item_descriptions.h"
#include "latex/items/item_indices.h"
#include "latex/items/item_names.h"
#include "latex/problem/constraint_latex.h"
#include "latex/problem/plain_row_texts.h"
#include "model/shared_expansion.h"
#include "support/mapped_allocator.h"
#include "support/text_budget.h"
#include "typing/subtyping.h"

namespace bq::latex {
namespace {

using egraph::LatexConversionEnv;

LatexNode empty_cell() { return latex_concat_node({}); }
LatexNode joined_rows(std::vector<LatexRow> rows);
LatexRow blank_row() { return {empty_cell(), empty_cell()}; }
// \text over the text escaped once, for names (the printer leaves Raw alone).
LatexNode raw_text_command(std::string_view escaped) {
  return latex_command_with_arg("text", latex_raw_from_str(escaped));
}
LatexNode escaped_text_command(std::string_view text) {
  return raw_text_command(ast::latex_escape(text));
}

// The entries of one namespace map, sorted case-insensitively by name.
template <class Map>
auto in_name_order(const Map& map) {
  using Entry = std::remove_cvref_t<decltype(*map.begin())>;
  std::vector<const Entry*> entries;
  entries.reserve(map.size());
  for (const auto& entry : map) entries.push_back(&entry);
  std::stable_sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
    return latex_item_name_less(a->first, b->first);
  });
  return entries;
}

LatexNode section_table(std::vector<LatexBlockRow> rows) {
  return latex_concat_node({ast::latex_token_qquad(), render_alignedat_rows(std::move(rows))});
}

LatexBlockRow empty_block_row() { return {empty_cell(), empty_cell(), empty_cell(), empty_cell()}; }

std::vector<LatexBlockRow> decision_var_block(const model::Namespace& ns,
                                              const LatexConversionEnv& env) {
  std::vector<LatexBlockRow> rows;
  auto entries = in_name_order(ns.decision_vars());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const model::DecisionVar& var = entries[k]->second.inner;
    LatexNode domain = decision_var_domain_latex(var);
    if (std::optional<LatexNode> bounds = decision_var_bounds_latex(var, env)) {
      domain =
          latex_concat_node({std::move(domain), ast::latex_token_thick_space(),
                             latex_concat_node({latex_raw_from_str("\\left("), std::move(*bounds),
                                                latex_raw_from_str("\\right)")})});
    }
    rows.push_back({decision_var_symbol_latex(var, env),
                    latex_concat_node({ast::latex_token_in(), std::move(domain)}),
                    ast::latex_token_qquad(), decision_var_description_latex(var)});
    std::optional<LatexNode> binders = decision_var_binders_latex(var, env);
    if (binders || var.description) {
      rows.push_back({empty_cell(), binders ? std::move(*binders) : empty_cell(), empty_cell(),
                      var.description ? user_description_latex(*var.description) : empty_cell()});
    }
    if (k + 1 < entries.size()) rows.push_back(empty_block_row());
  }
  return rows;
}

std::vector<LatexBlockRow> placeholder_block(const model::Namespace& ns,
                                             const LatexConversionEnv& env) {
  std::vector<LatexBlockRow> rows;
  auto entries = in_name_order(ns.placeholders());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const model::Placeholder& placeholder = entries[k]->second.inner;
    rows.push_back({placeholder_symbol_latex(placeholder, env),
                    latex_concat_node(
                        {ast::latex_token_in(), placeholder_element_type_latex(placeholder, env)}),
                    ast::latex_token_qquad(), placeholder_description_latex(placeholder, env)});
    std::optional<LatexNode> binders = placeholder_binders_latex(placeholder, env);
    if (binders || placeholder.description) {
      rows.push_back({empty_cell(), binders ? std::move(*binders) : empty_cell(), empty_cell(),
                      placeholder.description ? user_description_latex(*placeholder.description)
                                              : empty_cell()});
    }
    if (k + 1 < entries.size()) rows.push_back(empty_block_row());
  }
  return rows;
}

std::vector<LatexRow> category_label_rows(const model::Namespace& ns) {
  std::vector<LatexRow> rows;
  for (const auto* entry : in_name_order(ns.category_labels())) {
    const model::CategoryLabel& label = entry->second;
    std::optional<LatexNode> description = category_label_description_latex(label);
    rows.emplace_back(category_label_name_latex(label),
                      description ? std::move(*description) : latex_text_command("Category Label"));
  }
  return rows;
}

std::vector<LatexBlockRow> named_expr_block(const model::Namespace& ns,
                                            const LatexConversionEnv& env) {
  std::vector<LatexBlockRow> rows;
  bool first = true;
  for (const auto* entry : in_name_order(ns.named_exprs())) {
    const model::NamedExpr& item = entry->second.inner;
    if (!first) rows.push_back(empty_block_row());
    first = false;
    LatexNode type =
        latex_concat_node({ast::latex_token_in(),
                           latex_render_expression_type(typing::recorded_type(*item.definition),
                                                        egraph::clone_conversion_env(env))});
    if (item.description) {
      type = latex_concat_node(
          {std::move(type), ast::latex_token_comma(), user_description_latex(*item.description)});
    }
    rows.push_back({latex_named_expr_name(item),
                    latex_concat_moved(ast::latex_token_equals(),
                                       display_typed_expression(item.definition, env)),
                    ast::latex_token_quad(), std::move(type)});
    if (item.save_in_ommx) {
      rows.push_back(
          {empty_cell(), empty_cell(), empty_cell(),
           latex_command_with_arg("text", latex_command_with_text("texttt", "save_in_ommx=True"))});
    }
  }
  return rows;
}

// The rows of the constraints, each short one printed as it is made, joined as joined_rows
// joins them: a row's document tree holds many times its text, and 10^4 of them would otherwise
// all live until the whole document prints. The printer writes a node alike wherever it stands
// in math mode (the problem's array is display math), so the text is the same. A long row (a
// sum of 10^5 terms, whose text the records road made at once) stays a node: a copy of its text
// would stay in the heap's resident pages beside the document's. The printed text is kept in
// pieces of a megabyte, none grown by doubling past half of one (a growth holds the old buffer
// beside the new one), each a raw node that the document's printing moves into its text, giving
// it back as it copies.
class PrintedRows {
  static constexpr std::size_t kShortRowText = std::size_t{16} << 10;
  static constexpr std::size_t kTextPiece = support::kMappedBlockBytes;

 public:
  void add(LatexNode left, LatexNode right) {
    LatexNode row =
        latex_concat_moved(std::move(left), ast::latex_token_ampersand(), std::move(right));
    if (rows_++ > 0) row = latex_concat_moved(LatexNode{LatexNode::LineBreak{}}, std::move(row));
    ShortText probe;
    if (!ast::fmt_latex_node(row, probe)) {
      end_piece();
      text_size_ = 0;
      parts_.push_back(std::move(row));
      return;
    }
    row_text_.clear();
    ast::append_latex_math_text(row_text_, row);
    append(row_text_);
    refuse_past_length();
  }
  // A row whose constraint is a text already printed: the texts of its pieces in order, as the
  // printer writes the row's node.
  void add_printed(std::string_view name, const std::string& constraint) {
    if (name.size() + constraint.size() > kShortRowText) {
      add(escaped_text_command(name),
          latex_concat_moved(
              ast::latex_token_quad(),
              latex_concat_moved(ast::latex_token_displaystyle(), latex_raw_from_str(constraint))));
      return;
    }
    if (rows_++ > 0) append(pieces_.line_break);
    append(pieces_.name_prefix);
    append(ast::latex_escape(name));
    append(pieces_.name_suffix);
    append(pieces_.before_constraint);
    append(constraint);
    refuse_past_length();
  }
  LatexNode take() {
    end_piece();
    if (parts_.empty()) return LatexNode{LatexNode::Raw{}};
    if (parts_.size() == 1) return std::move(parts_.front());
    return latex_concat_node(std::move(parts_));
  }

 private:
  // Refuses a text past the length of a short row (as text mode writes it: near enough).
  class ShortText final : public support::TextSink {
   public:
    bool write(std::string_view text) override {
      if (text.size() > left_) return false;
      left_ -= text.size();
      return true;
    }

   private:
    std::size_t left_ = kShortRowText;
  };
  // Refused as the document's printing would refuse it, before the rows to come are made.
  void refuse_past_length() const {
    if (text_size_ > support::text_length_bound()) support::refuse_text_length();
  }
  void append(std::string_view text) {
    text_size_ += text.size();
    while (text.size() > kTextPiece - piece_.size()) {
      const std::size_t part = kTextPiece - piece_.size();
      piece_.reserve(kTextPiece);
      piece_.append(text.substr(0, part));
      text.remove_prefix(part);
      end_piece();
    }
    // A piece after the first, or past half of one (where the next doubling would pass it),
    // takes its whole room at once: the heap keeps the room a doubling leaves behind.
    if (piece_.size() + text.size() > piece_.capacity() &&
        (pieces_ended_ > 0 || piece_.size() + text.size() > kTextPiece / 2)) {
      piece_.reserve(kTextPiece);
    }
    piece_.append(text);
  }
  void end_piece() {
    if (piece_.empty()) return;
    parts_.push_back(LatexNode{LatexNode::Raw{std::exchange(piece_, {})}});
    ++pieces_ended_;
  }
  struct PiecesPrinted {
    // The texts around a row's escaped name: the printer writes a raw argument as it is.
    PiecesPrinted() {
      constexpr std::string_view kMark = "\x01";
      const std::string text = math_mode_text(raw_text_command(kMark));
      const std::size_t at = text.find(kMark);
      name_prefix = text.substr(0, at);
      name_suffix = text.substr(at + kMark.size());
    }
    std::string name_prefix;
    std::string name_suffix;
    std::string line_break = math_mode_text(LatexNode{LatexNode::LineBreak{}});
    std::string before_constraint = math_mode_text(ast::latex_token_ampersand()) +
                                    math_mode_text(ast::latex_token_quad()) +
                                    math_mode_text(ast::latex_token_displaystyle());
  };

  PiecesPrinted pieces_;
  std::size_t rows_ = 0;
  std::string piece_;  // the last piece of the short rows' text
  std::size_t pieces_ended_ = 0;
  std::size_t text_size_ = 0;     // of the short rows' text since the last long row
  std::string row_text_;          // one row printed, its room kept for the next
  std::vector<LatexNode> parts_;  // the long rows and the pieces of text between them
};

void append_constraint_rows(const model::Problem& problem, const LatexConversionEnv& env,
                            std::vector<LatexRow>& rows) {
  if (problem.constraint_map.empty()) return;
  PrintedRows constraint_rows;
  PlainRowTexts row_texts;
  // On the conversion's large stack once: each side's conversion would otherwise switch to it
  // and back, which costs more than a row of two terms takes to convert.
  egraph::run_walk_once([&] {
    for (const auto& [name, definitions] : problem.constraint_map) {
      for (const ast::Located<model::Constraint>& constraint : definitions) {
        std::variant<std::string, LatexNode> row = row_texts.render(constraint.inner, env);
        if (auto* printed = std::get_if<std::string>(&row)) {
          constraint_rows.add_printed(name, *printed);
        } else {
          constraint_rows.add(
              escaped_text_command(name),
              latex_concat_moved(ast::latex_token_quad(),
                                 latex_concat_moved(ast::latex_token_displaystyle(),
                                                    std::get<LatexNode>(std::move(row)))));
        }
        if (constraint.inner.description)
          constraint_rows.add(empty_cell(), user_description_latex(*constraint.inner.description));
      }
    }
  });
  rows.push_back(blank_row());
  rows.emplace_back(latex_text_command("s.t."), empty_cell());
  rows.emplace_back(empty_cell(), latex_environment_node("aligned", {}, constraint_rows.take()));
}

void append_where_clause(const model::Namespace& ns, const LatexConversionEnv& env,
                         std::vector<LatexRow>& rows) {
  if (ns.decision_vars().empty() && ns.placeholders().empty() && ns.category_labels().empty() &&
      ns.named_exprs().empty()) {
    return;
  }
  rows.push_back(blank_row());
  rows.emplace_back(latex_text_command("where"), empty_cell());
  if (!ns.decision_vars().empty()) {
    rows.emplace_back(empty_cell(), latex_text_command("Decision Variables:"));
    rows.emplace_back(empty_cell(), section_table(decision_var_block(ns, env)));
  }
  if (!ns.placeholders().empty()) {
    rows.push_back(blank_row());
    rows.emplace_back(empty_cell(), latex_text_command("Placeholders:"));
    rows.emplace_back(empty_cell(), section_table(placeholder_block(ns, env)));
  }
  if (!ns.category_labels().empty()) {
    rows.push_back(blank_row());
    rows.emplace_back(empty_cell(), latex_text_command("Category Labels:"));
    rows.emplace_back(empty_cell(),
                      latex_concat_node({ast::latex_token_qquad(),
                                         render_array_rows("r", "l", category_label_rows(ns))}));
  }
  if (!ns.named_exprs().empty()) {
    rows.push_back(blank_row());
    rows.emplace_back(empty_cell(), latex_text_command("Named Expressions:"));
    rows.emplace_back(empty_cell(), section_table(named_expr_block(ns, env)));
  }
}

// Left cell "&" right cell, a line break between rows (none after the last).
LatexNode joined_rows(std::vector<LatexRow> rows) {
  std::vector<LatexNode> body;
  body.reserve(rows.size() * 2);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (k > 0) body.push_back(LatexNode::LineBreak{});
    body.push_back(latex_concat_moved(std::move(rows[k].first), ast::latex_token_ampersand(),
                                      std::move(rows[k].second)));
  }
  return latex_concat_node(std::move(body));
}

}  // namespace

LatexNode render_array_rows(std::string_view left, std::string_view right,
                            std::vector<LatexRow> rows) {
  std::vector<ast::LatexArg> args;
  args.push_back(
      latex_fix_arg(latex_concat_node({latex_text_from_str(left), latex_text_from_str(right)})));
  return latex_environment_node("array", std::move(args), joined_rows(std::move(rows)));
}

LatexNode render_alignedat_rows(std::vector<LatexBlockRow> rows) {
  std::vector<LatexNode> nodes;
  nodes.push_back(LatexNode::Command{
      "begin",
      {latex_fix_arg(latex_text_from_str("alignedat")), latex_fix_arg(latex_text_from_str("2"))}});
  for (LatexBlockRow& row : rows) {
    for (std::size_t cell = 0; cell < row.size(); ++cell) {
      nodes.push_back(std::move(row[cell]));
      if (cell + 1 < row.size()) nodes.push_back(ast::latex_token_ampersand());
    }
    nodes.push_back(LatexNode::LineBreak{});
  }
  nodes.push_back(latex_command_with_text("end", "alignedat"));
  return latex_concat_node(std::move(nodes));
}

LatexNode render_problem_latex(const model::Problem& problem, const LatexConversionEnv& env) {
  std::vector<LatexRow> rows;
  rows.emplace_back(latex_concat_node({latex_text_command("Problem"), ast::latex_token_colon()}),
                    escaped_text_command(problem.name));
  if (problem.description)
    rows.emplace_back(empty_cell(), user_description_latex(*problem.description));
  LatexNode sense =
      LatexNode::Command{problem.sense == model::ProblemSense::MAXIMIZE ? "max" : "min", {}};
  rows.emplace_back(latex_concat_node({ast::latex_token_displaystyle(), std::move(sense)}),
                    latex_concat_moved(ast::latex_token_displaystyle(),
                                       display_typed_expression(problem.objective.expr(), env)));
  append_constraint_rows(problem, env, rows);
  append_where_clause(problem.namespace_, env, rows);
  return render_array_rows("r", "l", std::move(rows));
}

support::ChunkedText problem_latex_wrapper(const model::Problem& problem,
                                           const LatexConversionEnv& env) {
  // Each expression is written out, converted, refined and laid out: a problem that stands
  // for more than the budget allows is refused before any of that work.
  const std::uint64_t left = support::text_budget_left();
  if (model::problem_written_out_size(problem, left) > left) support::refuse_text();
  LatexNode body = render_problem_latex(problem, egraph::clone_conversion_env(env));
  return ast::latex_document_text(LatexNode::DisplayMath{ast::LatexRef(std::move(body))});
}

egraph::LatexConversionEnv build_problem_latex_env(const model::Problem& problem) {
  const model::Namespace& ns = problem.namespace_;
  egraph::LatexContext context;
  const typing::Type natural = typing::static_natural();
  auto record = [&](support::Symbol name, const std::optional<std::string>& custom_latex,
                    const typing::Type* type) {
    egraph::LatexItemEntry& entry = context.items[name];
    if (custom_latex) entry.latex = ast::LatexRef(latex_raw_from_str(*custom_latex));
    entry.set_kind =
        type && typing::is_subtype(*type, natural) ? ast::SetKind::Natural : ast::SetKind::General;
    context.item_set_styles[name].kind = entry.set_kind;
    context.names_in_use.insert(name);
  };
  for (const auto& [name, item] : ns.placeholders()) {
    typing::Type type = model::placeholder_type(item.inner);
    record(name, item.inner.custom_latex, &type);
  }
  for (const auto& [name, item] : ns.decision_vars()) {
    typing::Type type = model::decision_var_type(item.inner);
    record(name, item.inner.custom_latex, &type);
  }
  for (const auto& [name, item] : ns.named_exprs()) {
    record(name, item.inner.custom_latex, &typing::recorded_type(*item.inner.definition));
  }
  for (const auto& [name, label] : ns.category_labels()) record(name, label.custom_latex, nullptr);
  // The where clause shows every item, so no bound variable of the display takes an item's name.
  std::unordered_set<support::Symbol> item_names = context.names_in_use;
  return env_avoiding_names(egraph::latex_conversion_env_new(std::move(context)), item_names);
}

}  // namespace bq::latex
