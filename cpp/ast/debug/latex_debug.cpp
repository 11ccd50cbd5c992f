// Debug forms of a node's LaTeX settings and of the LaTeX document tree they may hold.
#include <array>
#include <cstddef>

#include "ast/debug/debug_forms.h"
#include "ast/debug/form_writing.h"
#include "ast/latex_metadata.h"
#include "ast/latex_node.h"

namespace bq::ast {

void debug_fmt(DebugWriter& w, const LaTeXMetadata& meta) {
  // The values come from accessors, so the form shows what these return.
  w.record("LaTeXMetadata")
      .field("custom_latex", meta.custom_latex())
      .field("set_style", meta.set_style())
      .field("subscript_styles", meta.subscript_styles());
}

void debug_fmt(DebugWriter& w, const SetStyle& style) {
  w.record("SetStyle").field("element", style.element).field("kind", style.kind);
}

void debug_fmt(DebugWriter& w, SetKind kind) {
  // Every kind other than Natural prints as General, so a new enumerator would silently take that
  // name until it is given a case here.
  w.unit(kind == SetKind::Natural ? "Natural" : "General");
}

void debug_fmt(DebugWriter& w, SubscriptStyle style) {
  // Indexed by the enumerator's numeric value, so the names must stay in the enum's order: value 2
  // prints `Bracket`.
  static constexpr std::array<std::string_view, 4> names = {"Sub", "Sup", "Bracket", "Parens"};
  // `at` checks the index, so a value of 4 or more throws `std::out_of_range` instead of reading
  // past the table.
  w.unit(names.at(static_cast<std::size_t>(style)));
}

// `FixArg(node)`, `OptArg(node)` or `MOptArg([nodes])`.
void debug_fmt(DebugWriter& w, const LatexArg& arg) {
  switch (arg.kind) {
    case LatexArg::Kind::MOptArg:
      w.tuple("MOptArg").field(arg.nodes);
      return;
    case LatexArg::Kind::OptArg:
    case LatexArg::Kind::FixArg: {
      // One node by construction; every node held is shown all the same.
      auto tuple = w.tuple(arg.kind == LatexArg::Kind::OptArg ? "OptArg" : "FixArg");
      // Each node becomes a separate tuple field, so two nodes would print as `FixArg(a, b)`,
      // whereas MOptArg passes its whole list as one field and prints `MOptArg([a, b])`.
      for (const LatexRef& node : arg.nodes) tuple.field(node);
      return;
    }
  }
}

namespace {

// Writes the node's own name and fields; `debug_fmt` below wraps this call in the recursion guard.
void write_latex_node_level(DebugWriter& w, const LatexNode& node) {
  using N = LatexNode;
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, N::Raw>) {
          w.tuple("Raw").field(v.text);
        } else if constexpr (std::is_same_v<V, N::Text>) {
          w.tuple("Text").field(v.text);
        } else if constexpr (std::is_same_v<V, N::Command>) {
          w.record("Command").field("name", v.name).field("args", v.args);
        } else if constexpr (std::is_same_v<V, N::Environment>) {
          w.record("Environment").field("name", v.name).field("args", v.args).field("body", v.body);
        } else if constexpr (std::is_same_v<V, N::Group>) {
          w.tuple("Group").field(v.node);
        } else if constexpr (std::is_same_v<V, N::Math>) {
          w.tuple("Math").field(v.node);
        } else if constexpr (std::is_same_v<V, N::DisplayMath>) {
          w.tuple("DisplayMath").field(v.node);
        } else if constexpr (std::is_same_v<V, N::Superscript>) {
          // The fields have no labels, so their order carries the meaning: base first, then
          // script, here and in Subscript.
          w.tuple("Superscript").field(v.base).field(v.script);
        } else if constexpr (std::is_same_v<V, N::Subscript>) {
          w.tuple("Subscript").field(v.base).field(v.script);
        } else if constexpr (std::is_same_v<V, N::Concat>) {
          w.tuple("Concat").field(v.nodes);
        } else {
          // Makes an alternative added to the node variant fail to compile until it has a branch,
          // instead of being printed as LineBreak.
          static_assert(std::is_same_v<V, N::LineBreak>);
          w.unit("LineBreak");
        }
      },
      node.node);
}

}  // namespace

// Guarded: a document rendered from a very deep expression is as deep.
void debug_fmt(DebugWriter& w, const LatexNode& node) {
  // Only the outermost node is buffered. Nodes reached while it is being written find a nonzero
  // depth and write straight into the writer they are given, so the text is replayed once, not
  // once per level.
  debug_detail::write_tree_level(w, [&](DebugWriter& out) { write_latex_node_level(out, node); });
}

}  // namespace bq::ast
