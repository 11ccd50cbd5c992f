// Reading the messages field by field. A scalar that occurs again keeps the last value, a
// message field that occurs again merges into the one read, and a oneof member other than the
// one held replaces it with a fresh value merged from the bytes.
#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>

#include "protobuf/message_codec.h"
#include "protobuf/node_children.h"
#include "protobuf/node_kinds.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::protobuf {
namespace {

using R = WireReader;

// Reads the fields of a message, handing each to `field(number, wire)`, which returns false
// after a failure and leaves unknown numbers to the skip.
template <class Field>
bool read_fields(R& r, Field&& field) {
  while (!r.done()) {
    const std::uint32_t key = r.key();
    if (key == 0) return false;
    const std::uint32_t number = key >> 3;
    const std::uint32_t wire = key & 7;
    const int handled = field(number, wire);
    if (handled < 0) return false;
    if (handled == 0 && !r.skip(number, wire)) return false;
  }
  return true;
}

// The results of a field handler: done, unknown (skip it), failed.
constexpr int kRead = 1;
constexpr int kUnknown = 0;
int result(bool ok) { return ok ? kRead : -1; }

bool read_text(R& r, std::uint32_t n, std::uint32_t w, std::optional<std::string>& out) {
  if (!out) out.emplace();
  return r.read_string(n, w, *out);
}

bool read_int32_into(R& r, std::uint32_t n, std::uint32_t w, std::optional<std::int32_t>& out) {
  std::int32_t value = 0;
  if (!r.read_int32(n, w, value)) return false;
  out = value;
  return true;
}

// A oneof member: fresh when another member (or none) was held.
template <class Case, class Reset>
void select_member(Case& held, Case wanted, Reset&& reset) {
  if (held != wanted) {
    reset();
    held = wanted;
  }
}

bool read_latex(R& r, LatexMetadataMsg& m) {
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    switch (n) {
      case 1:
        return result(read_text(r, n, w, m.custom_latex));
      case 2:
        if (!m.set_style) m.set_style.emplace();
        return result(r.read_message(n, w, "SetStyle", [&](R& s) {
          return read_fields(s, [&](std::uint32_t sn, std::uint32_t sw) -> int {
            if (sn == 1) return result(read_text(s, sn, sw, m.set_style->element));
            if (sn == 2) return result(s.read_int32(sn, sw, m.set_style->kind));
            return kUnknown;
          });
        }));
      case 3:
        return result(r.read_int32_list(n, w, m.subscript_styles));
      default:
        return kUnknown;
    }
  });
}

// Literal's `lit` oneof: another case than the one held starts afresh.
void select_literal(ExprNodeMsg& node, LiteralCase wanted) {
  select_member(node.literal, wanted, [&] {
    node.number_type = 0;
    node.number_value = 0;
    node.bool_value = false;
    node.clear_text();
  });
}

bool read_literal(R& r, ExprNodeMsg& node) {
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    switch (n) {
      case 1:
        select_literal(node, LiteralCase::Number);
        return result(r.read_message(n, w, "NumberLit", [&](R& number) {
          return read_fields(number, [&](std::uint32_t nn, std::uint32_t nw) -> int {
            if (nn == 1) return result(number.read_int32(nn, nw, node.number_type));
            if (nn == 2) return result(number.read_uint64(nn, nw, node.number_value));
            return kUnknown;
          });
        }));
      case 2:
        select_literal(node, LiteralCase::String);
        return result(r.read_string(n, w, node.set_text()));
      case 3:
        select_literal(node, LiteralCase::Bool);
        return result(r.read_bool(n, w, node.bool_value));
      default:
        return kUnknown;
    }
  });
}

bool read_node_member(R& r, ExprNodeMsg& node) {
  if (node.kind == NodeKind::Literal) return read_literal(r, node);
  const auto fields = node_fields(node.kind);
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    for (const NodeField& f : fields) {
      if (f.number != n) continue;
      switch (f.type) {
        case NodeFieldType::Op:
          return result(r.read_int32(n, w, node.op));
        case NodeFieldType::Ref: {
          std::uint64_t value = 0;
          if (!r.read_uint64(n, w, value)) return -1;
          node.set_ref(f.slot, value);
          return kRead;
        }
        case NodeFieldType::PackedList:
        case NodeFieldType::UnpackedList:
          return result(
              node.append_to_list(f.slot, [&](std::vector<std::uint64_t>& values, std::size_t at) {
                return r.read_uint64_list(n, w, values, at);
              }));
        case NodeFieldType::Text:
          return result(r.read_string(n, w, node.set_text()));
      }
    }
    return kUnknown;
  });
}

bool read_node(R& r, ExprNodeMsg& node) {
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    if (n == 1) {
      return result(r.read_message(n, w, "LatexMetadata", [&](R& l) {
        if (!l.done()) return read_latex(l, node.latex.settings());
        node.latex.set_empty();
        return true;
      }));
    }
    if (!is_node_kind(n)) return kUnknown;
    const auto kind = static_cast<NodeKind>(n);
    select_member(node.kind, kind, [&] { node.clear_member_fields(); });
    return result(r.read_message(n, w, node_kind_name(kind),
                                 [&](R& m) { return read_node_member(m, node); }));
  });
}

// Whether this thread's reader keeps node lists in place (decode_message_in_place).
thread_local bool nodes_in_place = false;

bool read_checked_plain_node(R& r, std::uint32_t wire, ExprNodeMsg& node);

// A node of the commonest forms as the reader keeps it, and its children.
struct QuickNode {
  KeptNode kept;
  std::array<std::uint32_t, 3> children{};
  std::size_t child_count = 0;
};
bool read_quick_node(R& r, std::uint32_t wire, QuickNode& node);

bool read_expr(R& r, ExprMsg& m) {
  const bool in_place = nodes_in_place;
  if (in_place) {
    const std::size_t count = r.count_length_delimited(2);
    m.node_bytes.reserve(m.node_bytes.size() + count);
    m.child_uses.reserve(m.child_uses.size() + count);
  } else {
    m.expr_nodes.reserve(m.expr_nodes.size() + r.count_length_delimited(2));
  }
  support::InterruptCountdown countdown;  // a list may hold millions of nodes
  ExprNodeMsg node;                       // a node read in place, checked as a record
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    if (n == 1) return result(r.read_uint64(n, w, m.root_id));
    if (n == 2) {
      countdown.tick();
      if (in_place) {
        if (QuickNode quick; read_quick_node(r, w, quick)) {
          m.node_bytes.push_back(quick.kept);
          if (m.child_uses_complete) {
            for (std::size_t k = 0; k < quick.child_count; ++k) {
              const std::uint32_t child = quick.children[k];
              if (child >= m.child_uses.size()) {
                m.child_uses_complete = false;
              } else if (m.child_uses[child] != kManyUses) {
                ++m.child_uses[child];
              }
            }
          }
          m.child_uses.push_back(0);
          return kRead;
        }
        // Checked as a record, kept as that record or as its bytes.
        node.clear();
        const std::uint8_t* const length_prefix = r.rest().data();
        const bool read =
            read_checked_plain_node(r, w, node) || r.read_message(n, w, "ExprNode", [&](R& reader) {
              node.clear();
              return read_node(reader, node);
            });
        if (read) {
          m.node_bytes.push_back(KeptNode::of(node, length_prefix));
          // Each child before its parent, as the writer lists them, is counted now.
          if (m.child_uses_complete && !count_child_uses(node, m.child_uses))
            m.child_uses_complete = false;
          m.child_uses.push_back(0);
        }
        return result(read);
      }
      m.expr_nodes.emplace_back();
      return result(r.read_message(n, w, "ExprNode",
                                   [&](R& node) { return read_node(node, m.expr_nodes.back()); }));
    }
    return kUnknown;
  });
}

bool read_expr_field(R& r, std::uint32_t n, std::uint32_t w, ExprMsg& m) {
  return r.read_message(n, w, "Expr", [&](R& e) { return read_expr(e, m); });
}

bool read_optional_expr(R& r, std::uint32_t n, std::uint32_t w, std::optional<ExprMsg>& m) {
  if (!m) m.emplace();
  return read_expr_field(r, n, w, *m);
}

bool read_label_ref(R& r, std::uint32_t n, std::uint32_t w, CategoryLabelRefMsg& m) {
  return r.read_message(n, w, "CategoryLabelRef", [&](R& l) {
    return read_fields(l, [&](std::uint32_t ln, std::uint32_t lw) -> int {
      return ln == 1 ? result(read_text(l, ln, lw, m.label)) : kUnknown;
    });
  });
}

bool read_data_type(R& r, DataTypeMsg& m) {
  using C = DataTypeMsg::Case;
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    if (n < 1 || n > 4) return kUnknown;
    select_member(m.which, static_cast<C>(n), [&] {
      m.scalar_kind = 0;
      m.tuple.clear();
      m.expr = ExprMsg{};
      m.category_label = CategoryLabelRefMsg{};
    });
    switch (m.which) {
      case C::ScalarKind:
        return result(r.read_int32(n, w, m.scalar_kind));
      case C::Tuple:
        return result(r.read_message(n, w, "DataType.Tuple", [&](R& t) {
          return read_fields(t, [&](std::uint32_t tn, std::uint32_t tw) -> int {
            if (tn != 1) return kUnknown;
            m.tuple.emplace_back();
            return result(t.read_message(tn, tw, "DataType",
                                         [&](R& d) { return read_data_type(d, m.tuple.back()); }));
          });
        }));
      case C::Expr:
        return result(read_expr_field(r, n, w, m.expr));
      default:
        return result(read_label_ref(r, n, w, m.category_label));
    }
  });
}

bool read_key_type(R& r, KeyTypeMsg& m) {
  using C = KeyTypeMsg::Case;
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    if (n < 1 || n > 5) return kUnknown;
    select_member(m.which, static_cast<C>(n), [&] {
      m.range_nat = ExprMsg{};
      m.variants.clear();
      m.cat_label = CategoryLabelRefMsg{};
      m.number = 0;
    });
    switch (m.which) {
      case C::RangeNat:
        return result(read_expr_field(r, n, w, m.range_nat));
      case C::Variants:
        return result(r.read_message(n, w, "Variants", [&](R& v) {
          return read_fields(v, [&](std::uint32_t vn, std::uint32_t vw) -> int {
            if (vn != 1) return kUnknown;
            m.variants.emplace_back();
            return result(v.read_string(vn, vw, m.variants.back()));
          });
        }));
      case C::CatLabel:
        return result(read_label_ref(r, n, w, m.cat_label));
      default:  // Str and Scalar
        return result(r.read_int32(n, w, m.number));
    }
  });
}

bool read_dict_spec(R& r, DictSpecMsg& m) {
  using C = DictSpecMsg::Case;
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    if (n != 1 && n != 2) return kUnknown;
    select_member(m.which, static_cast<C>(n), [&] {
      m.key_types.clear();
      m.key_expr.reset();
    });
    if (m.which == C::DictType) {
      return result(r.read_message(n, w, "DictType", [&](R& d) {
        return read_fields(d, [&](std::uint32_t dn, std::uint32_t dw) -> int {
          if (dn != 1) return kUnknown;
          m.key_types.emplace_back();
          return result(d.read_message(dn, dw, "KeyType",
                                       [&](R& k) { return read_key_type(k, m.key_types.back()); }));
        });
      }));
    }
    return result(r.read_message(n, w, "DictKeyExpr", [&](R& d) {
      return read_fields(d, [&](std::uint32_t dn, std::uint32_t dw) -> int {
        return dn == 1 ? result(read_optional_expr(d, dn, dw, m.key_expr)) : kUnknown;
      });
    }));
  });
}

// Fields 1 to 3 of the declarations: name, description and custom LaTeX.
int read_item_texts(R& r, std::uint32_t n, std::uint32_t w, std::optional<std::string>& name,
                    std::optional<std::string>& description,
                    std::optional<std::string>& custom_latex) {
  switch (n) {
    case 1:
      return result(read_text(r, n, w, name));
    case 2:
      return result(read_text(r, n, w, description));
    case 3:
      return result(read_text(r, n, w, custom_latex));
    default:
      return kUnknown;
  }
}

bool read_decision_var(R& r, DecisionVarMsg& m) {
  using Repr = DecisionVarMsg::Repr;
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    switch (n) {
      case 1:
      case 2:
      case 3:
        return read_item_texts(r, n, w, m.name, m.description, m.custom_latex);
      case 4:
        return result(r.read_int32(n, w, m.kind));
      case 5:
      case 6:
        select_member(m.repr, static_cast<Repr>(n), [&] {
          m.shapes.clear();
          m.dict = DictSpecMsg{};
        });
        if (n == 6) {
          return result(
              r.read_message(n, w, "TotalDict", [&](R& d) { return read_dict_spec(d, m.dict); }));
        }
        return result(r.read_message(n, w, "DecisionVar.ArrayRepr", [&](R& a) {
          return read_fields(a, [&](std::uint32_t an, std::uint32_t aw) -> int {
            if (an != 1) return kUnknown;
            m.shapes.emplace_back();
            return result(read_expr_field(a, an, aw, m.shapes.back()));
          });
        }));
      case 7:
        return result(read_optional_expr(r, n, w, m.lower_bound));
      case 8:
        return result(read_optional_expr(r, n, w, m.upper_bound));
      default:
        return kUnknown;
    }
  });
}

bool read_placeholder(R& r, PlaceholderMsg& m) {
  using Repr = PlaceholderMsg::Repr;
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    switch (n) {
      case 1:
      case 2:
      case 3:
        return read_item_texts(r, n, w, m.name, m.description, m.custom_latex);
      case 4:
        if (!m.dtype) m.dtype.emplace();
        return result(
            r.read_message(n, w, "DataType", [&](R& d) { return read_data_type(d, *m.dtype); }));
      case 5:
      case 6:
      case 7:
        select_member(m.repr, static_cast<Repr>(n), [&] {
          m.ndim.reset();
          m.shape_exprs.clear();
          m.jagged.reset();
          m.dict = DictSpecMsg{};
        });
        if (n != 5) {
          return result(r.read_message(n, w, n == 6 ? "TotalDict" : "PartialDict",
                                       [&](R& d) { return read_dict_spec(d, m.dict); }));
        }
        return result(r.read_message(n, w, "Placeholder.ArrayRepr", [&](R& a) {
          return read_fields(a, [&](std::uint32_t an, std::uint32_t aw) -> int {
            switch (an) {
              case 1: {
                std::uint64_t ndim = 0;
                if (!a.read_uint64(an, aw, ndim)) return -1;
                m.ndim = ndim;
                return kRead;
              }
              case 2:
                m.shape_exprs.emplace_back();
                return result(read_expr_field(a, an, aw, m.shape_exprs.back()));
              case 3: {
                bool jagged = false;
                if (!a.read_bool(an, aw, jagged)) return -1;
                m.jagged = jagged;
                return kRead;
              }
              default:
                return kUnknown;
            }
          });
        }));
      default:
        return kUnknown;
    }
  });
}

bool read_named_expr(R& r, NamedExprMsg& m) {
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    switch (n) {
      case 1:
        return result(read_text(r, n, w, m.name));
      case 2:
        return result(read_optional_expr(r, n, w, m.expr));
      case 3:
        return result(read_text(r, n, w, m.description));
      case 4:
        return result(read_text(r, n, w, m.custom_latex));
      case 5: {
        bool save = false;
        if (!r.read_bool(n, w, save)) return -1;
        m.save_in_ommx = save;
        return kRead;
      }
      default:
        return kUnknown;
    }
  });
}

// The `var` member to merge into: the one held, or a fresh one replacing another.
template <class Member>
Member& held_member(ParameterMsg& m) {
  if (auto* held = std::get_if<Member>(&m.member)) return *held;
  return m.member.emplace<Member>();
}

bool read_parameter(R& r, ParameterMsg& m) {
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    if (n < 1 || n > 3) return kUnknown;
    if (n == 1) {
      return result(r.read_message(n, w, "DecisionVar", [&](R& d) {
        return read_decision_var(d, held_member<DecisionVarMsg>(m));
      }));
    }
    if (n == 2) {
      return result(r.read_message(n, w, "Placeholder", [&](R& p) {
        return read_placeholder(p, held_member<PlaceholderMsg>(m));
      }));
    }
    return result(r.read_message(
        n, w, "NamedExpr", [&](R& e) { return read_named_expr(e, held_member<NamedExprMsg>(m)); }));
  });
}

bool read_category_label(R& r, CategoryLabelMsg& m) {
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    return read_item_texts(r, n, w, m.name, m.description, m.custom_latex);
  });
}

bool read_namespace(R& r, NamespaceMsg& m) {
  m.parameters.reserve(m.parameters.size() + r.count_length_delimited(1));
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    if (n == 1) {
      m.parameters.emplace_back();
      return result(r.read_message(n, w, "Namespace.Parameter",
                                   [&](R& p) { return read_parameter(p, m.parameters.back()); }));
    }
    if (n == 2) {
      m.cat_labels.emplace_back();
      return result(r.read_message(n, w, "CategoryLabel", [&](R& l) {
        return read_category_label(l, m.cat_labels.back());
      }));
    }
    return kUnknown;
  });
}

bool read_constraint(R& r, ConstraintMsg& m) {
  using Body = ConstraintMsg::Body;
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    switch (n) {
      case 1:
        return result(read_text(r, n, w, m.name));
      case 2:
        return result(read_text(r, n, w, m.description));
      case 3:
      case 4:
        select_member(m.body, static_cast<Body>(n), [&] {
          m.simple = SimpleComparisonMsg{};
          m.family = ComparisonFamilyMsg{};
        });
        if (n == 3) {
          return result(r.read_message(n, w, "SimpleComparison", [&](R& s) {
            return read_fields(s, [&](std::uint32_t sn, std::uint32_t sw) -> int {
              if (sn == 1) return result(read_int32_into(s, sn, sw, m.simple.sense));
              if (sn == 2) return result(read_optional_expr(s, sn, sw, m.simple.left));
              if (sn == 3) return result(read_optional_expr(s, sn, sw, m.simple.right));
              return kUnknown;
            });
          }));
        }
        return result(r.read_message(n, w, "ComparisonFamily", [&](R& f) {
          return read_fields(f, [&](std::uint32_t fn, std::uint32_t fw) -> int {
            if (fn == 1) return result(read_optional_expr(f, fn, fw, m.family.domain));
            if (fn == 2) return result(read_optional_expr(f, fn, fw, m.family.body));
            return kUnknown;
          });
        }));
      default:
        return kUnknown;
    }
  });
}

// Whether this thread's reader keeps definitions as where they lie (decode_problem_message).
thread_local bool constraints_in_place = false;

std::size_t nodes_of(const std::optional<ExprMsg>& expr) {
  return expr ? expr->node_bytes.size() + expr->expr_nodes.size() : 0;
}

// Reads one definition, as read_constraint does, and keeps where it lies.
bool read_kept(R& r, std::vector<KeptConstraint>& kept) {
  const std::span<const std::uint8_t> bytes = r.rest();
  const std::uint32_t budget = r.budget();
  ConstraintMsg checked;
  if (!read_constraint(r, checked)) return false;
  const std::size_t lists[] = {nodes_of(checked.simple.left), nodes_of(checked.simple.right),
                               nodes_of(checked.family.domain), nodes_of(checked.family.body)};
  static_assert(kNestingBudget < 256);
  const auto counted = [](std::size_t nodes) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(nodes, std::numeric_limits<std::uint32_t>::max()));
  };
  kept.push_back({bytes.data(), bytes.size(), budget,
                  counted(lists[0] + lists[1] + lists[2] + lists[3]),
                  counted(*std::max_element(std::begin(lists), std::end(lists)))});
  return true;
}

bool read_constraint_list(R& r, ConstraintListMsg& m) {
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    if (n != 1) return kUnknown;
    // 10^5 constraints of a few nodes each, read in about a microsecond each: the countdown of
    // a side's node list never reaches its count, so each constraint polls.
    support::poll_interrupt();
    if (constraints_in_place) {
      return result(r.read_message(n, w, "Constraint", [&](R& c) { return read_kept(c, m.kept); }));
    }
    m.constraints.emplace_back();
    return result(r.read_message(n, w, "Constraint",
                                 [&](R& c) { return read_constraint(c, m.constraints.back()); }));
  });
}

// One map entry: an absent key is the empty key, an absent value the empty list.
bool read_constraint_entry(R& r, std::string& key, ConstraintListMsg& list) {
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    if (n == 1) return result(r.read_string(n, w, key));
    if (n == 2)
      return result(r.read_message(n, w, "ConstraintList",
                                   [&](R& l) { return read_constraint_list(l, list); }));
    return kUnknown;
  });
}

// A later entry replaces an earlier one with its key and takes its own place in the order.
void keep_last_entry_per_key(std::vector<std::pair<std::string, ConstraintListMsg>>& entries) {
  support::InterruptCountdown countdown;  // a hash of 10^5 names takes tens of milliseconds
  // The writer writes the names in order, each once: no table is needed (a table of 10^6 names
  // grew, and was freed, for tenths of a second without a poll).
  bool ascending = true;
  for (std::size_t i = 1; i < entries.size() && ascending; ++i) {
    countdown.tick();
    ascending = entries[i - 1].first < entries[i].first;
  }
  if (ascending) return;
  std::unordered_map<std::string_view, std::size_t> last;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    countdown.tick();
    last[entries[i].first] = i;
  }
  if (last.size() == entries.size()) return;
  std::vector<std::pair<std::string, ConstraintListMsg>> kept;
  kept.reserve(last.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    countdown.tick();
    if (last[entries[i].first] == i) kept.push_back(std::move(entries[i]));
  }
  entries = std::move(kept);
}

bool read_problem(R& r, ProblemMsg& m) {
  // Room for every entry at once: grown by doubling, 10^6 entries were moved twice (and again to
  // fit), each move a stretch without a poll.
  m.constraints.reserve(m.constraints.size() + r.count_length_delimited(6));
  const bool ok = read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    switch (n) {
      case 1:
        return result(read_text(r, n, w, m.name));
      case 2:
        return result(read_text(r, n, w, m.description));
      case 3:
        return result(read_int32_into(r, n, w, m.sense));
      case 4:
        if (!m.namespace_) m.namespace_.emplace();
        return result(r.read_message(n, w, "Namespace",
                                     [&](R& ns) { return read_namespace(ns, *m.namespace_); }));
      case 5:
        return result(read_optional_expr(r, n, w, m.objective));
      case 6:
        support::poll_interrupt();  // entries of empty lists poll too
        m.constraints.emplace_back();
        return result(r.read_message(n, w, "ConstraintsEntry", [&](R& e) {
          return read_constraint_entry(e, m.constraints.back().first, m.constraints.back().second);
        }));
      default:
        return kUnknown;
    }
  });
  keep_last_entry_per_key(m.constraints);
  // Grown by doubling, 10^5 entries would keep room for a third more beside the rows decoded.
  m.constraints.shrink_to_fit();
  return ok;
}

bool read_top_level(R& r, Message& m) {
  return read_fields(r, [&](std::uint32_t n, std::uint32_t w) -> int {
    if (n == 1) return result(r.read_uint64(n, w, m.version));
    if (n == 2) {
      if (!m.problem) m.problem.emplace();
      return result(
          r.read_message(n, w, "Problem", [&](R& p) { return read_problem(p, *m.problem); }));
    }
    return kUnknown;
  });
}

}  // namespace

ExprMsg with_node_records(ExprMsg expr) {
  if (expr.encoded == nullptr) return expr;
  const std::shared_ptr<const EncodedNodes> nodes = std::move(expr.encoded);
  for (const std::string& chunk : nodes->chunks) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(chunk.data());
    WireFailure failure;
    R reader(begin, begin + chunk.size(), kNestingBudget, "Expr", failure);
    if (!read_expr(reader, expr)) {
      support::throw_internal_error("a node list written by the writer does not read back");
    }
  }
  return expr;
}

std::optional<WireFailure> decode_message(std::span<const std::uint8_t> bytes, Message& out) {
  WireFailure failure;
  R reader(bytes.data(), bytes.data() + bytes.size(), kNestingBudget, "Message", failure);
  if (!read_top_level(reader, out)) return failure;
  return std::nullopt;
}

namespace {

// One of this thread's ways of reading (nodes_in_place, constraints_in_place), for a scope.
class ReadingWay {
 public:
  explicit ReadingWay(bool& way) : way_(way) { way_ = true; }
  ReadingWay(const ReadingWay&) = delete;
  ReadingWay& operator=(const ReadingWay&) = delete;
  ~ReadingWay() { way_ = false; }

 private:
  bool& way_;
};

}  // namespace

std::optional<WireFailure> decode_message_in_place(std::span<const std::uint8_t> bytes,
                                                   Message& out) {
  const ReadingWay in_place(nodes_in_place);
  return decode_message(bytes, out);
}

std::optional<WireFailure> decode_problem_message(std::span<const std::uint8_t> bytes,
                                                  Message& out) {
  const ReadingWay kept(constraints_in_place);
  return decode_message_in_place(bytes, out);
}

void read_kept_constraint(const KeptConstraint& kept, ConstraintMsg& out) {
  const ReadingWay in_place(nodes_in_place);
  WireFailure failure;
  R reader(kept.begin, kept.begin + kept.size, kept.budget, "Constraint", failure);
  if (!read_constraint(reader, out)) {
    support::throw_internal_error("a constraint the reader checked does not read again");
  }
}

namespace {

// The bytes of a node read without the strict reader's bookkeeping: once checked when its list
// was read, where nothing can fail, only be of a form this reader leaves to the strict one; and
// as that check, where whatever the strict reader would refuse is also left to it (a varint it
// finds malformed, a length past its message, a key it does not expect).
class CheckedBytes {
 public:
  CheckedBytes(const std::uint8_t* begin, const std::uint8_t* end) : at_(begin), end_(end) {}
  bool done() const { return at_ == end_; }
  [[gnu::always_inline]] bool varint(std::uint64_t& out) {
    if (at_ != end_ && *at_ < 0x80) {  // the common one-byte case
      out = *at_++;
      return true;
    }
    out = 0;
    for (unsigned shift = 0; shift < 64 && at_ != end_; shift += 7) {
      const std::uint8_t byte = *at_++;
      if (shift == 63 && byte > 1) return false;  // a tenth byte the strict reader refuses
      out |= static_cast<std::uint64_t>(byte & 0x7Fu) << shift;
      if ((byte & 0x80u) == 0) return true;
    }
    return false;
  }
  // A field's key and, when it is length-delimited, its bytes.
  [[gnu::always_inline]] bool field(std::uint32_t& number, std::uint32_t& wire,
                                    CheckedBytes& inner) {
    std::uint64_t key = 0;
    if (!varint(key) || key > UINT32_MAX) return false;
    number = static_cast<std::uint32_t>(key >> 3);
    wire = static_cast<std::uint32_t>(key & 7);
    if (wire != kLengthDelimited) return true;
    std::uint64_t size = 0;
    if (!varint(size) || size > static_cast<std::uint64_t>(end_ - at_)) return false;
    inner = CheckedBytes(at_, at_ + size);
    at_ += size;
    return true;
  }
  std::string_view text() const {
    return {reinterpret_cast<const char*>(at_), static_cast<std::size_t>(end_ - at_)};
  }
  bool utf8() const { return is_valid_utf8(at_, static_cast<std::size_t>(end_ - at_)); }
  const std::uint8_t* position() const { return at_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

constexpr std::uint32_t kVarintWire = kVarint;
constexpr std::uint32_t kLengthWire = kLengthDelimited;

bool reread_literal(CheckedBytes member, ExprNodeMsg& node, bool check_text) {
  std::uint32_t n = 0;
  std::uint32_t w = 0;
  CheckedBytes inner(nullptr, nullptr);
  if (!member.field(n, w, inner) || !member.done()) return false;  // one `lit` field
  if (n == 1 && w == kLengthWire) {
    node.literal = LiteralCase::Number;
    unsigned seen = 0;
    while (!inner.done()) {
      std::uint32_t nn = 0;
      std::uint32_t nw = 0;
      CheckedBytes unused(nullptr, nullptr);
      std::uint64_t value = 0;
      if (!inner.field(nn, nw, unused) || nw != kVarintWire || (nn != 1 && nn != 2) ||
          (seen >> nn & 1u) != 0 || !inner.varint(value))
        return false;
      seen |= 1u << nn;
      if (nn == 1) {
        node.number_type = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
      } else {
        node.number_value = value;
      }
    }
    return true;
  }
  if (n == 2 && w == kLengthWire) {
    if (check_text && !inner.utf8()) return false;
    node.literal = LiteralCase::String;
    node.set_text().assign(inner.text());
    return true;
  }
  return false;
}

bool reread_member(CheckedBytes member, ExprNodeMsg& node, bool check_text) {
  if (node.kind == NodeKind::Literal) return reread_literal(member, node, check_text);
  const auto fields = node_fields(node.kind);
  // The writer writes a member's fields in ascending order, each once: a field is found by its
  // number (a member's fields are numbered from 1 in its row), and one out of that order, or
  // repeated, is left to the strict reader.
  std::uint32_t last = 0;
  while (!member.done()) {
    std::uint32_t n = 0;
    std::uint32_t w = 0;
    CheckedBytes inner(nullptr, nullptr);
    if (!member.field(n, w, inner) || n <= last || n > fields.size()) return false;
    last = n;
    const NodeField& f = fields[n - 1];
    if (f.number != n) return false;
    std::uint64_t value = 0;
    if (f.type == NodeFieldType::Ref) {  // the commonest field
      if (w != kVarintWire || !member.varint(value)) return false;
      node.set_ref(f.slot, value);
      continue;
    }
    switch (f.type) {
      case NodeFieldType::Op:
        if (w != kVarintWire || !member.varint(value)) return false;
        node.op = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        break;
      case NodeFieldType::Ref:
        if (w != kVarintWire || !member.varint(value)) return false;
        node.set_ref(f.slot, value);
        break;
      case NodeFieldType::PackedList: {
        // The first list of a fresh record only: values go at its end.
        if (w != kLengthWire || f.slot != 0 || !node.list(1).empty()) return false;
        const bool read =
            node.append_to_list(0, [&](std::vector<std::uint64_t>& values, std::size_t) {
              while (!inner.done()) {
                if (!inner.varint(value)) return false;
                values.push_back(value);
              }
              return true;
            });
        if (!read) return false;
        break;
      }
      case NodeFieldType::UnpackedList:
        return false;
      case NodeFieldType::Text:
        if (w != kLengthWire || (check_text && !inner.utf8())) return false;
        node.set_text().assign(inner.text());
        break;
    }
  }
  return true;
}

// The fields of a node of the form nearly every node has: empty or absent LaTeX settings and at
// most one member, each once and length-delimited, in any order; `read_member(kind, bytes)`
// reads the member. False for any other form; else whether the settings (`latex`) and a member
// (`member`) are there.
template <class ReadMember>
[[gnu::always_inline]] inline bool read_plain_node_fields(CheckedBytes at, bool& latex,
                                                          bool& member, ReadMember&& read_member) {
  latex = false;
  member = false;
  while (!at.done()) {
    std::uint32_t n = 0;
    std::uint32_t w = 0;
    CheckedBytes inner(nullptr, nullptr);
    if (!at.field(n, w, inner) || w != kLengthWire) return false;
    if (n == 1) {
      if (latex || !inner.done()) return false;
      latex = true;
      continue;
    }
    if (!is_node_kind(n) || member) return false;
    member = true;
    if (!read_member(static_cast<NodeKind>(n), inner)) return false;
  }
  return true;
}

// Reads the node the way read_node does when it has the form nearly every node has: empty or
// absent LaTeX settings and one member, each field once with the wire type it is written with,
// its texts UTF-8 when `check_text`. False for any other form: `node` (fresh before) is then to
// be read by read_node.
bool reread_plain_node(std::span<const std::uint8_t> bytes, ExprNodeMsg& node, bool check_text) {
  bool latex = false;
  bool member = false;
  const bool read = read_plain_node_fields(CheckedBytes(bytes.data(), bytes.data() + bytes.size()),
                                           latex, member, [&](NodeKind kind, CheckedBytes inner) {
                                             node.kind = kind;
                                             return reread_member(inner, node, check_text);
                                           });
  if (read && latex) node.latex.set_empty();
  return read;
}

// The node at the reader (its field's wire type `wire`) read into `node` (fresh) when it has the
// plain form reread_plain_node reads and passes every check read_node makes: a budget left for
// its nested messages, its varints, keys, lengths and texts valid. What it accepts, read_node
// accepts and reads into the same record; false, with the reader where it was, for any other
// node, which read_node then reads (or refuses with its failure). A list's check costs about
// half of read_node's this way.
bool read_checked_plain_node(R& r, std::uint32_t wire, ExprNodeMsg& node) {
  // The node, its settings or member, and a literal's number are messages one inside the other.
  if (wire != kLengthWire || r.budget() < 3) return false;
  const std::span<const std::uint8_t> rest = r.rest();
  CheckedBytes at(rest.data(), rest.data() + rest.size());
  std::uint64_t size = 0;
  if (!at.varint(size) || size > at.left()) return false;
  const std::uint8_t* const begin = at.position();
  if (!reread_plain_node({begin, static_cast<std::size_t>(size)}, node, true)) {
    node.clear();
    return false;
  }
  r.advance(static_cast<std::size_t>(begin - rest.data()) + static_cast<std::size_t>(size));
  return true;
}

// The member of kind `kind` of a node of the forms read_quick_node reads, into `node`.
[[gnu::always_inline]] inline bool read_quick_member(CheckedBytes member, NodeKind kind,
                                                     QuickNode& node) {
  KeptNode& kept = node.kept;
  std::uint32_t n = 0;
  std::uint32_t w = 0;
  CheckedBytes inner(nullptr, nullptr);
  std::uint64_t value = 0;
  if (kind == NodeKind::Literal) {
    // One `lit` field, a number: its type and value each at most once, in any order.
    if (!member.field(n, w, inner) || !member.done() || n != 1 || w != kLengthWire) return false;
    std::uint64_t number[3] = {0, 0, 0};
    unsigned seen = 0;
    while (!inner.done()) {
      CheckedBytes unused(nullptr, nullptr);
      if (!inner.field(n, w, unused) || w != kVarintWire || (n != 1 && n != 2) ||
          (seen >> n & 1u) != 0 || !inner.varint(value))
        return false;
      seen |= 1u << n;
      number[n] = value;
    }
    const auto type = static_cast<std::int32_t>(static_cast<std::uint32_t>(number[1]));
    if (type < 0 || type > 0xFF) return false;
    kept.literal = LiteralCase::Number;
    kept.small = static_cast<std::uint8_t>(type);
    kept.a = static_cast<std::uint32_t>(number[2]);
    kept.b = static_cast<std::uint32_t>(number[2] >> 32);
    return true;
  }
  // Kinds whose every reference and entry is a child.
  if (kind != NodeKind::BinaryNumeric && kind != NodeKind::UnaryNumeric &&
      kind != NodeKind::Subscript)
    return false;
  const auto fields = node_fields(kind);
  std::uint32_t last = 0;
  std::array<std::uint64_t, 2> entries{};
  std::size_t entry_count = 0;
  while (!member.done()) {
    // Each field once, in ascending order, as reread_member takes them.
    if (!member.field(n, w, inner) || n <= last || n > fields.size()) return false;
    last = n;
    const NodeField& f = fields[n - 1];
    if (f.number != n) return false;
    switch (f.type) {
      case NodeFieldType::Op: {
        if (w != kVarintWire || !member.varint(value)) return false;
        const auto op = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        if (op < 0 || op > 0xFF) return false;
        kept.small = static_cast<std::uint8_t>(op);
        break;
      }
      case NodeFieldType::Ref:
        if (w != kVarintWire || !member.varint(value) || value > UINT32_MAX || f.slot > 1)
          return false;
        if (f.slot == 0) {
          kept.flags |= KeptNode::kRef0;
          kept.a = static_cast<std::uint32_t>(value);
        } else {
          kept.flags |= KeptNode::kRef1;
          kept.b = static_cast<std::uint32_t>(value);
        }
        break;
      case NodeFieldType::PackedList:
        // At most two entries, kept below.
        if (w != kLengthWire || f.slot != 0) return false;
        while (!inner.done()) {
          if (entry_count == entries.size() || !inner.varint(value) || value > UINT32_MAX)
            return false;
          entries[entry_count++] = value;
        }
        break;
      case NodeFieldType::UnpackedList:
      case NodeFieldType::Text:
        return false;
    }
  }
  if (entry_count != 0 && (kept.flags & KeptNode::kRef1) != 0) return false;  // kept as its bytes
  if ((kept.flags & KeptNode::kRef0) != 0) node.children[node.child_count++] = kept.a;
  if ((kept.flags & KeptNode::kRef1) != 0) node.children[node.child_count++] = kept.b;
  if (entry_count == 1) {
    kept.flags |= KeptNode::kEntry;
    kept.b = static_cast<std::uint32_t>(entries[0]);
  } else if (entry_count == 2) {
    // Packed as KeptNode::of packs it, or kept as its bytes.
    const bool ref = (kept.flags & KeptNode::kRef0) != 0;
    if (kept.small != 0 || (ref && kept.a >= KeptNode::kPackedLimit) ||
        entries[0] >= KeptNode::kPackedLimit || entries[1] >= KeptNode::kPackedLimit)
      return false;
    kept.pack_two_entries(ref ? kept.a : 0, static_cast<std::uint32_t>(entries[0]),
                          static_cast<std::uint32_t>(entries[1]));
  }
  for (std::size_t k = 0; k < entry_count; ++k)
    node.children[node.child_count++] = static_cast<std::uint32_t>(entries[k]);
  return true;
}

// The node at the reader (its field's wire type `wire`) read straight into what the reader keeps
// of it when it is a number literal, an arithmetic operator or an element with at most two
// positions, without LaTeX settings, whose fields fit a kept record: what read_checked_plain_node
// and KeptNode::of make of the same bytes, without a record made (the check of a written sum's
// nodes costs a fifth of theirs so). False, with the reader where it was, for any other node.
bool read_quick_node(R& r, std::uint32_t wire, QuickNode& node) {
  if (wire != kLengthWire || r.budget() < 3) return false;  // as read_checked_plain_node
  const std::span<const std::uint8_t> rest = r.rest();
  CheckedBytes prefix(rest.data(), rest.data() + rest.size());
  std::uint64_t size = 0;
  if (!prefix.varint(size) || size > prefix.left()) return false;
  const std::uint8_t* const begin = prefix.position();
  bool latex = false;
  bool member = false;
  const bool read = read_plain_node_fields(CheckedBytes(begin, begin + size), latex, member,
                                           [&](NodeKind kind, CheckedBytes inner) {
                                             node.kept.kind = static_cast<std::uint8_t>(kind);
                                             return read_quick_member(inner, kind, node);
                                           });
  if (!read || !member) return false;
  if (latex) node.kept.flags |= KeptNode::kLatex;
  r.advance(static_cast<std::size_t>(begin - rest.data()) + static_cast<std::size_t>(size));
  return true;
}

}  // namespace

void read_node_in_place(const KeptNode& kept, ExprNodeMsg& out) {
  if (kept.read(out)) return;
  const std::span<const std::uint8_t> node = node_in_place(kept.length_prefix());
  if (reread_plain_node(node, out, false)) return;
  out.clear();
  WireFailure failure;
  R reader(node.data(), node.data() + node.size(), kNestingBudget, "ExprNode", failure);
  if (!read_node(reader, out))
    support::throw_internal_error("a node read in place does not read again");
}

}  // namespace bq::protobuf
