#include "constraint_detection/ground_globals.h"

#include <cstdint>
#include <string>
#include <utility>

namespace bq::constraint_detection {

namespace {

// A call whose value depends on its arguments only: a constructor or a primitive.
bool ground_head(const eqsat::EGraph& egraph, const std::string& head) {
  return egraph.is_constructor(head) || !egraph.table_size(head).has_value();
}

// The nodes of one expression in pre-order with their parents, sizes and whether they are
// ground; walked with a list, not recursion, since a cons list nests as deep as it is long.
struct Walked {
  static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
  struct Node {
    eqsat::Expr* expr;
    std::size_t parent;
    std::size_t size = 1;
    bool ground = true;
  };
  std::vector<Node> nodes;

  Walked(const eqsat::EGraph& egraph, eqsat::Expr& root) {
    std::vector<std::pair<eqsat::Expr*, std::size_t>> pending{{&root, kNoParent}};
    while (!pending.empty()) {
      auto [expr, parent] = pending.back();
      pending.pop_back();
      const std::size_t at = nodes.size();
      bool ground = expr->kind == eqsat::Expr::Kind::Lit ||
                    (expr->kind == eqsat::Expr::Kind::Call && ground_head(egraph, expr->name));
      nodes.push_back(Node{expr, parent, 1, ground});
      for (auto it = expr->args.rbegin(); it != expr->args.rend(); ++it)
        pending.emplace_back(&*it, at);
    }
    // Children follow their parents, so one backward pass totals every subtree.
    for (std::size_t i = nodes.size(); i-- > 1;) {
      Node& parent = nodes[nodes[i].parent];
      parent.size += nodes[i].size;
      parent.ground = parent.ground && nodes[i].ground;
    }
  }
};

}  // namespace

egraph::EngineResult bind_ground_subterms(eqsat::EGraph& egraph, std::vector<eqsat::Fact>& query,
                                          std::string_view prefix) {
  // Each subterm is moved into its let and back when a let fails: the query is not copied
  // (a family over a million listed labels holds them all).
  struct Bound {
    eqsat::Expr* slot;
    eqsat::Command let;
  };
  std::vector<Bound> bound;
  auto bind_in = [&](eqsat::Expr& root) {
    Walked walked(egraph, root);
    // Whether a node lies inside a subterm bound already; parents come first.
    std::vector<std::uint8_t> inside(walked.nodes.size(), 0);
    for (std::size_t i = 0; i < walked.nodes.size(); ++i) {
      const Walked::Node& node = walked.nodes[i];
      if (node.parent != Walked::kNoParent && inside[node.parent]) {
        inside[i] = 1;
        continue;
      }
      if (!node.ground || node.size < kLeastGroundGlobalNodes) continue;
      inside[i] = 1;
      std::string name = std::string(prefix) + std::to_string(bound.size());
      bound.push_back(
          Bound{node.expr, eqsat::cmd_action(eqsat::action_let(name, std::move(*node.expr)))});
      *node.expr = eqsat::var(std::move(name));
    }
  };
  for (eqsat::Fact& fact : query) {
    bind_in(fact.lhs);
    if (fact.is_eq) bind_in(fact.rhs);
  }
  auto restore = [&] {
    for (Bound& b : bound) *b.slot = std::move(b.let.actions.front().a);
  };
  for (const Bound& b : bound) {
    egraph::EngineResult ran = egraph.run_command(b.let);
    if (ran) continue;
    restore();
    if (ran.error().kind == eqsat::Error::Kind::Runtime) return eqsat::Outputs{};
    return ran;
  }
  return eqsat::Outputs{};
}

}  // namespace bq::constraint_detection
