/*
 * Raises typing failures and builds the frames and message parts they carry. A failure starts with
 * an empty call stack, and the push functions append one frame for each level it crosses on its
 * way outward. Expressions shown in frames have the variables of open binders replaced by free
 * names, so a frame must be pushed while `env` still has the binders of its expression open. The
 * opened nodes are memoised in a cache that travels with the failure. The list of pending argument
 * types, which frames record too, is also implemented here.
 */
#include "typing/inference/failure.h"

#include <functional>
#include <span>
#include <unordered_map>
#include <utility>

#include "ast/deep_recursion.h"
#include "ast/rebuild_impl.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {

// Frees the list in a loop, because plain destruction of a long chain of shared pointers would
// recurse once for each node. It stops at the first node that another list holds: if `b` in `a, b,
// c` is shared, only `a` is freed and this list just gives up its reference to `b`.
void PendingArgs::unlink() {
  std::shared_ptr<const Node> node = std::move(head_);
  while (node && node.use_count() == 1) {
    // The successor is held before its node is dropped, so destroying the node cannot cascade into
    // the rest of the list.
    std::shared_ptr<const Node> next = std::move(node->next);
    node = std::move(next);
  }
}

// Adds at the front and shares the old list as the tail, leaving this one unchanged: pushing `c`
// onto `a, b` gives `c, a, b`, while `a, b` stays usable by its holders. The length is stored in
// the new node.
PendingArgs PendingArgs::push(SharedType type) const {
  const std::size_t length = size() + 1;
  return PendingArgs(std::make_shared<const Node>(Node{std::move(type), head_, length}));
}

// Runs from the front, the next argument to be applied, to the back. The references share the type
// cells instead of copying the types.
std::vector<diagnostics::TypeRef> PendingArgs::to_refs() const {
  std::vector<diagnostics::TypeRef> refs;
  refs.reserve(size());
  for (const Node* n = head_.get(); n != nullptr; n = n->next.get())
    refs.push_back(type_ref(n->type));
  return refs;
}

TypingError wrap_type_error_with_call_stack(diagnostics::TypeErrorMessage error) {
  return TypingError::wrap(std::move(error));
}

// The display cache starts out null; frame_expr creates it for the first frame that is pushed
// under an open binder.
void raise_type_error(diagnostics::TypeErrorMessage error) {
  throw TypingFailure{wrap_type_error_with_call_stack(std::move(error)), nullptr};
}

// Opened expressions by source cell and binder depth. Named outside the anonymous namespace:
// DisplayCache, declared in the header, holds one.
struct DisplayMemoKeyHash {
  // Collisions cost only time, since the map still compares the whole pair.
  std::size_t operator()(const std::pair<const void*, std::size_t>& k) const {
    return std::hash<const void*>()(k.first) * 31 + k.second;
  }
};
template <class P>
using DisplayMemo =
    std::unordered_map<std::pair<const void*, std::size_t>, ast::ExprRef<P>, DisplayMemoKeyHash>;

namespace {

// Opens an expression for display: a bound variable of an open binder becomes the free
// variable of its fresh name. Results are memoised by source cell and binder depth, so the
// frames of a chain, each showing the expression of the frame below inside its own, open
// every node once.
template <class P>
class DisplayOpener {
 public:
  using Ref = ast::ExprRef<P>;
  using Key = std::pair<const void*, std::size_t>;
  using Memo = DisplayMemo<P>;

  DisplayOpener(const TypingEnv& env, Memo& memo) : env_(env), memo_(memo) {}

  // The depth belongs in the key because one shared cell can occur under different numbers of
  // binders, where the same index means different variables.
  Ref operator()(const Ref& expr, std::size_t depth) {
    ast::RecursionStep step;
    const Key key{expr.get(), depth};
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
    Ref opened = open(expr, depth);
    memo_.emplace(key, opened);
    return opened;
  }

 private:
  using Node = ast::AstExpr<P>;

  Ref open(const Ref& expr, std::size_t depth) {
    const Node& node = expr->inner;
    if (const auto* b = node.template get_if<typename Node::BVar>()) {
      const std::size_t k = env_.open_binders.size();
      const ast::BoundVar var = b->index;
      // Indices below `depth` belong to binders inside the displayed expression and stay. Testing
      // this first also keeps the unsigned subtraction from wrapping. Indices that reach past the
      // open binders stay as well.
      if (var.binder_index < depth || var.binder_index - depth >= k) return expr;
      // Index 0 is the innermost binder, which is last in open_binders. With two open binders,
      // index 0 at depth 0 selects entry 1 and index 1 selects entry 0; at depth 1, index 1
      // selects entry 1.
      const auto& vars = env_.open_binders[k - 1 - (var.binder_index - depth)];
      if (var.var_offset >= vars.size()) return expr;
      const TypingEnv::OpenVar& v = vars[var.var_offset];
      if constexpr (std::is_same_v<P, ast::LatexPhase>) {
        return ast::located_expr<P>(typename Node::FVar{v.name(env_), b->ext}, expr->src_span);
      } else {
        // A typed node must carry a type, so the free variable records the one its binder gave it
        // and keeps the LaTeX metadata of the occurrence.
        return ast::located_expr<P>(
            typename Node::FVar{v.name(env_),
                                ast::TypedExt{ast::WithType{v.type, ast::typed_ext_latex(b->ext)}}},
            expr->src_span);
      }
    }
    // These nodes have no child to open, so the original cell is shared.
    if (node.template is<typename Node::Literal>() || node.template is<typename Node::FVar>() ||
        node.template is<typename Node::IterCategoryLabels>() ||
        node.template is<typename Node::CategoryLabelCount>()) {
      return expr;
    }
    // The mapper gets this object to open the children with. The index arithmetic above needs the
    // depth it passes to count the binders crossed since the root.
    return ast::located_expr<P>(
        ast::detail::ChildMapper<P, DisplayOpener>(*this, depth).rebuild(node), expr->src_span);
  }

  const TypingEnv& env_;
  Memo& memo_;
};

template <class P>
ast::ExprRef<P> open_all(const TypingEnv& env, const ast::ExprRef<P>& expr,
                         typename DisplayOpener<P>::Memo& memo) {
  // With no open binder nothing can be replaced, so the expression comes back as the same cell.
  if (env.open_binders.empty()) return expr;
  DisplayOpener<P> opener(env, memo);
  return opener(expr, 0);
}

}  // namespace

// The memo of one failure, valid while the open binders stay those it was built under: they
// only close while a failure travels outward, so a change of their number starts a new memo.
struct DisplayCache {
  std::size_t open_binders = 0;
  DisplayMemo<ast::LatexPhase> memo;
};

// Meant for a single message: the memo lasts for this call only, unlike the one frames share
// through the failure.
LatexExprRef opened_for_display(const TypingEnv& env, const LatexExprRef& expr) {
  DisplayOpener<ast::LatexPhase>::Memo memo;
  return open_all<ast::LatexPhase>(env, expr, memo);
}
ExprRef opened_for_display(const TypingEnv& env, const ExprRef& expr) {
  DisplayOpener<Phase>::Memo memo;
  return open_all<Phase>(env, expr, memo);
}

namespace {

LatexExprRef frame_expr(TypingFailure& failure, const TypingEnv& env, const LatexExprRef& expr) {
  if (env.open_binders.empty()) return expr;
  // Entries are wrong once a binder has closed. Index 0 at depth 0 means entry 2 of open_binders
  // while three are open, but entry 1 when two are, although the key is the same.
  if (!failure.display_cache || failure.display_cache->open_binders != env.open_binders.size()) {
    failure.display_cache = std::make_shared<DisplayCache>();
    failure.display_cache->open_binders = env.open_binders.size();
  }
  return open_all<ast::LatexPhase>(env, expr, failure.display_cache->memo);
}

}  // namespace

void push_infer_frame(TypingFailure& failure, const TypingEnv& env, const LatexExprRef& expr,
                      const PendingArgs& args) {
  failure.error.push_item(diagnostics::TypingFrame{
      diagnostics::TypingFrame::Infer{frame_expr(failure, env, expr).shared(), args.to_refs()}});
}

void push_check_frame(TypingFailure& failure, const TypingEnv& env, const LatexExprRef& expr,
                      const TypeRef& expected) {
  failure.error.push_item(diagnostics::TypingFrame{
      diagnostics::TypingFrame::Check{frame_expr(failure, env, expr).shared(), expected.shared()}});
}

// Takes the bare error, not the failure: the declared type is recorded as it stands, so no display
// cache is needed.
void push_convert_type_frame(TypingError& error, const LatexTypeRef& declared) {
  error.push_item(
      diagnostics::TypingFrame{diagnostics::TypingFrame::ConvertType{declared.shared()}});
}

void push_infer_arrow_frame(TypingFailure& failure, const TypingEnv& env, const LatexExprRef& expr,
                            const TypeRef& domain) {
  failure.error.push_item(diagnostics::TypingFrame{diagnostics::TypingFrame::InferArrow{
      frame_expr(failure, env, expr).shared(), domain.shared()}});
}

// The text comes from the opened expression, so it shows names instead of binder indices; the span
// is that of the original.
diagnostics::MismatchedTerm boxed_expression_text(const TypingEnv& env, const ExprRef& expr) {
  return diagnostics::MismatchedTerm{diagnostics::expr_text(opened_for_display(env, expr)->inner),
                                     expr->src_span};
}

diagnostics::MismatchedTerm element_ref_to_string(const TypingEnv& env, const LatexExprRef& expr) {
  return diagnostics::MismatchedTerm{diagnostics::expr_text(opened_for_display(env, expr)->inner),
                                     expr->src_span};
}

diagnostics::MismatchedTerm boxed_text_with_span(std::string text, ast::SrcSpan span) {
  return diagnostics::MismatchedTerm{std::move(text), std::move(span)};
}

// Copies the type into a cell of its own, so the reference does not depend on how long the
// argument lives. The SharedType overload shares the existing cell.
diagnostics::TypeRef type_ref(const Type& type) {
  return diagnostics::TypeRef(std::make_shared<const Type>(type));
}
diagnostics::TypeRef type_ref(const SharedType& type) {
  return diagnostics::TypeRef(type.shared());
}
diagnostics::LocatedTypeRef located_type_ref(const TypeRef& type) {
  return diagnostics::LocatedTypeRef(type.shared());
}

// An unspecified dimension gives an empty entry instead of being skipped, so entries line up with
// the dimensions of the shape.
std::vector<diagnostics::ShapeEntry> shape_entries(const Shape& shape) {
  std::vector<diagnostics::ShapeEntry> entries;
  entries.reserve(shape.size());
  for (const DimSpec& d : shape) {
    entries.push_back(d.specified ? diagnostics::ShapeEntry(located_type_ref(*d.specified))
                                  : std::nullopt);
  }
  return entries;
}

diagnostics::TypeErrorMessage type_mismatch(std::string expected, std::string actual,
                                            std::optional<diagnostics::MismatchedTerm> term,
                                            ast::SrcSpan loc) {
  return diagnostics::TypeErrorMessage{diagnostics::TypeErrorMessage::TypeMismatch{
      std::move(expected), std::move(actual), std::move(term), std::move(loc)}};
}

std::string zero_dim_tensor_text() { return "0-dimensional tensor"; }

std::string expression_of_type_text(const Type& type) {
  return "an expression of type `" + diagnostics::type_text(type) + "`";
}

}  // namespace bq::typing
