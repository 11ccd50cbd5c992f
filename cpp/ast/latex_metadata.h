// Per-node LaTeX settings: the extension of the LaTeX phase, and the `inner` of the typed
// phase's annotations. Nearly every node carries the empty record, so the record is one
// word, a shared immutable payload, null when empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ast/latex_node.h"
#include "ast/shared_payload.h"

namespace bq::ast {

enum class SetKind : std::uint8_t { General = 0, Natural = 1 };

struct SetStyle {
  std::optional<LatexRef> element;
  SetKind kind = SetKind::General;

  friend bool operator==(const SetStyle&, const SetStyle&) = default;
};

enum class SubscriptStyle : std::uint8_t { Sub = 0, Sup = 1, Bracket = 2, Parens = 3 };

class LaTeXMetadata {
 public:
  struct Fields {
    std::optional<LatexRef> custom_latex;
    std::optional<SetStyle> set_style;
    std::vector<SubscriptStyle> subscript_styles;

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  LaTeXMetadata() = default;  // the empty metadata
  explicit LaTeXMetadata(Fields fields);

  bool is_empty() const { return !fields_; }
  const std::optional<LatexRef>& custom_latex() const;
  const std::optional<SetStyle>& set_style() const;
  const std::vector<SubscriptStyle>& subscript_styles() const;

  LaTeXMetadata with_custom_latex(std::optional<LatexRef> latex) const;
  LaTeXMetadata with_set_style(std::optional<SetStyle> style) const;
  LaTeXMetadata with_subscript_styles(std::vector<SubscriptStyle> styles) const;

  // One cell (the empty metadata of nearly every node among them) is decided here, without a
  // call; other cells compare their fields.
  friend bool operator==(const LaTeXMetadata& a, const LaTeXMetadata& b) {
    return a.fields_.get() == b.fields_.get() || same_payloads(a, b);
  }

 private:
  static bool same_payloads(const LaTeXMetadata& a, const LaTeXMetadata& b);
  const Fields& payload() const;
  SharedPayload<Fields> fields_;
};

std::size_t hash_value(const LaTeXMetadata& meta);

}  // namespace bq::ast
