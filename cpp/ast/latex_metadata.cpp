/*
 * Hashes LaTeX documents and the per-node LaTeX records, and derives changed copies of a record. A
 * record with no settings holds a null payload, which payload() presents as one shared empty
 * Fields. The with_ methods copy the fields, replace one and go back through the constructor, so a
 * record that loses its last setting is null again. Hashing a record hashes the documents it holds
 * as well.
 */
#include "ast/latex_metadata.h"

#include <functional>
#include <string>
#include <variant>

#include "ast/deep_recursion.h"

namespace bq::ast {

namespace {

void combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// One static object, so the references that payload() hands out for empty records do not dangle.
const LaTeXMetadata::Fields& empty_fields() {
  static const LaTeXMetadata::Fields fields;
  return fields;
}

std::size_t hash_latex_node(const LatexNode& node);

std::size_t hash_args(const std::vector<LatexArg>& args) {
  std::size_t seed = args.size();
  for (const LatexArg& arg : args) {
    combine(seed, static_cast<std::size_t>(arg.kind));
    for (const LatexRef& node : arg.nodes) combine(seed, hash_latex_node(*node));
  }
  return seed;
}

}  // namespace

// Guarded: a document rendered from a very deep expression is as deep.
std::size_t hash_value(const LatexNode& node) {
  return run_guarded([&] { return hash_latex_node(node); });
}

namespace {

std::size_t hash_latex_node(const LatexNode& node) {
  // The recursion comes back here rather than to hash_value, so run_guarded is entered once for a
  // document and each level only takes a step.
  RecursionStep step;
  // The variant index keeps apart kinds with equal contents: Raw and Text of one string, or Group
  // and Math around one child. A LineBreak has no branch below and hashes as its index alone.
  std::size_t seed = node.node.index();
  std::visit(
      [&](const auto& n) {
        using N = std::decay_t<decltype(n)>;
        std::hash<std::string> str;
        if constexpr (std::is_same_v<N, LatexNode::Raw> || std::is_same_v<N, LatexNode::Text>) {
          combine(seed, str(n.text));
        } else if constexpr (std::is_same_v<N, LatexNode::Command>) {
          combine(seed, str(n.name));
          combine(seed, hash_args(n.args));
        } else if constexpr (std::is_same_v<N, LatexNode::Environment>) {
          combine(seed, str(n.name));
          combine(seed, hash_args(n.args));
          combine(seed, hash_latex_node(*n.body));
        } else if constexpr (std::is_same_v<N, LatexNode::Group> ||
                             std::is_same_v<N, LatexNode::Math> ||
                             std::is_same_v<N, LatexNode::DisplayMath>) {
          combine(seed, hash_latex_node(*n.node));
        } else if constexpr (std::is_same_v<N, LatexNode::Superscript> ||
                             std::is_same_v<N, LatexNode::Subscript>) {
          combine(seed, hash_latex_node(*n.base));
          combine(seed, hash_latex_node(*n.script));
        } else if constexpr (std::is_same_v<N, LatexNode::Concat>) {
          for (const LatexRef& child : n.nodes) combine(seed, hash_latex_node(*child));
        }
      },
      node.node);
  return seed;
}

}  // namespace

LaTeXMetadata::LaTeXMetadata(Fields fields) {
  // The empty record stays a null pointer, so that equal records share one representation.
  if (!(fields == empty_fields())) fields_ = SharedPayload<Fields>::make(std::move(fields));
}

const LaTeXMetadata::Fields& LaTeXMetadata::payload() const {
  return fields_ ? *fields_ : empty_fields();
}

const std::optional<LatexRef>& LaTeXMetadata::custom_latex() const {
  return payload().custom_latex;
}
const std::optional<SetStyle>& LaTeXMetadata::set_style() const { return payload().set_style; }
const std::vector<SubscriptStyle>& LaTeXMetadata::subscript_styles() const {
  return payload().subscript_styles;
}

LaTeXMetadata LaTeXMetadata::with_custom_latex(std::optional<LatexRef> latex) const {
  // The payload is shared and immutable, so the change is made on a copy; nullopt removes the
  // setting.
  Fields f = payload();
  f.custom_latex = std::move(latex);
  return LaTeXMetadata(std::move(f));
}

LaTeXMetadata LaTeXMetadata::with_set_style(std::optional<SetStyle> style) const {
  Fields f = payload();
  f.set_style = std::move(style);
  return LaTeXMetadata(std::move(f));
}

LaTeXMetadata LaTeXMetadata::with_subscript_styles(std::vector<SubscriptStyle> styles) const {
  Fields f = payload();
  f.subscript_styles = std::move(styles);
  return LaTeXMetadata(std::move(f));
}

bool LaTeXMetadata::same_payloads(const LaTeXMetadata& a, const LaTeXMetadata& b) {
  return a.payload() == b.payload();
}

std::size_t hash_value(const LaTeXMetadata& meta) {
  if (meta.is_empty()) return 0;
  std::size_t seed = 1;
  const auto& latex = meta.custom_latex();
  // The added 1 separates an absent document, which combines 0, from one whose hash is 0, which
  // combines 1.
  combine(seed, latex ? hash_value(**latex) + 1 : 0);
  const auto& style = meta.set_style();
  if (style) {
    // Shifted by one for the same reason: General is 0 and combines 1, while a missing style
    // combines 0.
    combine(seed, static_cast<std::size_t>(style->kind) + 1);
    combine(seed, style->element ? hash_value(**style->element) : 0);
  } else {
    combine(seed, 0);
  }
  // Sub combines the value 0, yet combine still changes the seed through its constant, so the
  // number of styles counts too.
  for (SubscriptStyle s : meta.subscript_styles()) combine(seed, static_cast<std::size_t>(s));
  return seed;
}

}  // namespace bq::ast
