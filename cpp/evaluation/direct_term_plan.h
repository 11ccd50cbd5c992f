// A sum's body compiled once into steps over simple terms (a constant, a variable, a constant
// times a variable, a product of two variables with at most one constant): numbers, bound
// variables, free scalars, tensor elements read in place (at positions that may themselves be
// elements of integer tensors, `x[u[e]]`), dictionary entries looked up in place and the scalar
// arithmetic of those, combined as the function arithmetic combines them. Running the steps for
// each term skips the walk over the body's nodes. A step whose result is no simple term (a
// product of three variables, a position outside the tensor, a value of another kind) makes the
// run give up; the caller then evaluates that term the slower way, which gives the same function
// or the error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ast/operators.h"
#include "compiler_ir/ids.h"
#include "compiler_ir/ir_node.h"
#include "evaluation/eval_context.h"
#include "values/function_repr.h"
#include "values/simple_term_source.h"
#include "values/value.h"

namespace bq::evaluation::detail {

// Tensors of more axes are read by the general evaluator.
inline constexpr std::size_t kMaxTensorReadAxes = 8;

// A bound variable's value (depth frames out, at `slot`), or null when there is none.
const values::Value* bound_value(const EvalEnv& env, std::uint64_t depth, std::uint64_t slot);
// An integer literal that is a position (not negative).
std::optional<std::size_t> literal_position(const compiler_ir::IrNode& n);
// A free name holding an integer that is a position: free names keep their value for the whole
// evaluation, so it reads as a literal would (a subscript by a name bound outside the sum).
std::optional<std::size_t> free_position(const EvalContextRef& ctx, compiler_ir::NodeId id,
                                         const compiler_ir::IrNode& n);

// An integer a value holds.
bool integer_of_value(const values::Value* v, std::int64_t& out);
// The integer arithmetic of subscripts (a sum, a difference, a product) of two integers; nothing
// for another operator or where it overflows.
std::optional<std::int64_t> integer_arithmetic(ast::BinaryNumericOp op, std::int64_t a,
                                               std::int64_t b);

// Facts about a body's nodes that hold for all its terms.
bool is_scalar_binary(const compiler_ir::IrModule& m, const compiler_ir::IrNode& n);
bool is_scalar_unary(const compiler_ir::IrModule& m, const compiler_ir::IrNode& n);
// A scalar numeric node of either kind (typed scalar, or overloaded with a scalar dictionary):
// both keep their operands alike.
bool is_scalar_binary_node(const compiler_ir::IrModule& m, const compiler_ir::IrNode& n);
bool is_scalar_unary_node(const compiler_ir::IrModule& m, const compiler_ir::IrNode& n);

// A subscript that reads one element of a tensor held by a free name (free names keep their
// value for the whole evaluation), at positions given by bound variables, integer literals or
// free names: the tensor and the position nodes. No tensor for subscripts of other forms.
struct TensorRead {
  const containers::DelayedArray<values::Value>* tensor = nullptr;
  std::span<const compiler_ir::NodeId> items;
};
TensorRead find_tensor_read(const EvalContextRef& ctx, const compiler_ir::IrNode& n);
// The same for one entry of a dictionary held by a free name (a placeholder or a variable
// keyed by labels): the dictionary and the key's nodes.
struct DictRead {
  const containers::DelayedDict<values::Value>* dict = nullptr;
  std::span<const compiler_ir::NodeId> items;
};
DictRead find_dict_read(const EvalContextRef& ctx, const compiler_ir::IrNode& n);

class DirectTermPlan {
 public:
  // Nothing when the body has a node of another kind.
  static std::optional<DirectTermPlan> compile(const EvalContextRef& ctx, compiler_ir::NodeId body);

  // The term in `out`; false when the run gives up. The bound variables the steps read are
  // looked up once and kept while the frames around them stay the same (a sum overwrites its
  // frame's slot in place from one term to the next).
  bool run(const EvalEnv& env, values::FunctionRepr::SumTerm& out);
  // The innermost frame's first slot holds the label at `position` of the label set `order`
  // (a family over a category label's labels): an entry keyed by that slot alone of a
  // dictionary whose keys are that set's labels in order is read at the position, with no key
  // made. A null `order` says nothing of the slot.
  void set_label(const void* order, std::size_t position) {
    label_order_ = order;
    label_position_ = position;
  }
  // What a slot of the innermost frame holds, when it is a label by its position: the label at
  // `position` of the label set `order` (null: nothing is said of the slot).
  struct SlotLabel {
    const void* order = nullptr;
    std::size_t position = 0;
  };
  // The slots' labels (a family over a product of category labels), one per slot, kept by the
  // caller, who moves their positions from one element to the next: an entry of a dictionary
  // keyed by a product of label sets (DelayedDict::position_orders), each key component such a
  // slot of that position's set, is read at the positions, with no key made.
  void set_slot_labels(std::span<const SlotLabel> labels) { slot_labels_ = labels; }

  // The most terms a block run takes.
  static constexpr std::size_t kBlockTerms = 256;
  // The terms for the innermost frame's first slot holding the integers first, first + 1, ...
  // (`count` of them, at most kBlockTerms), appended to `out`; the slot itself is not read.
  // False, with `out` as it was, when some term is not simple or the block cannot tell: the
  // terms are then run one at a time, which finds the term that gives up.
  bool run_block(const EvalEnv& env, std::int64_t first, std::size_t count,
                 std::vector<values::FunctionRepr::SumTerm>& out);
  // The same with the block's integers in the innermost frame's slot `slot` (a generated
  // array's axis along which its elements are read).
  bool run_block_in_slot(const EvalEnv& env, std::uint64_t slot, std::int64_t first,
                         std::size_t count, std::vector<values::FunctionRepr::SumTerm>& out) {
    return run_block_at(env, 0, slot, first, count, out);
  }
  // The same with the block's integers in the slot `slot` of the frame `depth` frames out (a
  // sum's terms for a block of the elements of the family around it).
  bool run_block_at(const EvalEnv& env, std::uint64_t depth, std::uint64_t slot, std::int64_t first,
                    std::size_t count, std::vector<values::FunctionRepr::SumTerm>& out);

  // The terms for the innermost frame's first slot holding the labels at positions first,
  // first + 1, ... (`count` of them, at most kBlockTerms) of the label set `order`, appended to
  // `out`; the slot itself is not read. False, with `out` as it was, when the steps read the
  // slot otherwise than as the key of an entry of a dictionary keyed by that set's labels in
  // order, or some term is not simple.
  bool run_label_block(const EvalEnv& env, const void* order, std::size_t first, std::size_t count,
                       std::vector<values::FunctionRepr::SumTerm>& out);
  // The same with the block's labels in the innermost frame's slot `slot` and the other slots'
  // labels given by set_slot_labels (a family over a product of category labels, along its last
  // label): the slot may also be a key component of entries of a dictionary keyed by a product
  // of label sets, that component's set being `order`, each read at its positions.
  bool run_label_block_in_slot(const EvalEnv& env, const void* order, std::uint64_t slot,
                               std::size_t first, std::size_t count,
                               std::vector<values::FunctionRepr::SumTerm>& out);

  // Whether copies of the plan may run at once on several threads, each copy on one: its steps
  // read only numbers, bound and free values and elements of sources that read at once
  // (SimpleTermSource::reads_at_once) and entries of dictionaries that read at once
  // (DelayedDict::reads_at_once), never an array's general element.
  bool reads_at_once() const;

 private:
  struct Step {
    enum class Op : std::uint8_t { Constant, Bound, Free, Element, Entry, Binary, Unary };
    Op op;
    std::uint8_t code = 0;    // the operator of Binary and Unary
    std::uint32_t count = 0;  // Element, Entry: its number of positions, read from `positions_`
    std::uint32_t bound = 0;  // Bound: its variable in `bound_`
    numbers::Number number = numbers::Number::integer(0);             // Constant
    const values::Value* value = nullptr;                             // Free
    const containers::DelayedArray<values::Value>* tensor = nullptr;  // Element
    const values::SimpleTermSource* source = nullptr;  // Element, when its producer is one
    const containers::DelayedDict<values::Value>* dict = nullptr;  // Entry
  };
  // A position of an element read or a key component of an entry read: an integer literal, a
  // bound variable, or (of an element read only) an integer affine in a bound variable
  // (`i + 1`, `2 * t - 1`) or an element of an integer tensor at positions of the other kinds
  // (listed right after it).
  struct Position {
    enum class Kind : std::uint8_t { Literal, Bound, Affine, Element };
    Kind kind = Kind::Literal;
    std::uint32_t count = 0;  // Element: its number of positions
    std::uint64_t value = 0;  // the literal, or the variable in `bound_`
    std::int64_t scale = 1;   // Affine: scale * variable + offset
    std::int64_t offset = 0;
    const containers::DelayedArray<values::Value>* tensor = nullptr;  // Element
    const values::SimpleTermSource* source = nullptr;  // Element, when its producer is one
  };
  // A bound variable the steps read: `depth` frames out, at `slot`.
  struct BoundRef {
    std::uint64_t depth = 0;
    std::uint64_t slot = 0;
  };
  // A frame the bound variables were looked up in, with the storage of its values then.
  struct FrameKey {
    const EvalFrame* frame = nullptr;
    const values::Value* values = nullptr;
    std::size_t size = 0;
  };
  class Compiler;

  // One place of the stack in a block run: the terms of the block, or one term for them all.
  struct BlockSlot {
    values::FunctionRepr::SumTerm* terms = nullptr;
    bool uniform = false;
  };

  // Whether the frames of `env` are those the bound variables were looked up in.
  bool frames_unchanged(const EvalEnv& env) const;
  void look_up_bound(const EvalEnv& env);

  std::vector<Step> steps_;
  std::vector<Position> positions_;  // of the element reads, in order
  std::vector<values::FunctionRepr::SumTerm> stack_;
  std::vector<BoundRef> bound_;
  std::vector<const values::Value*> bound_values_;  // of `bound_`; null where there is none
  std::vector<FrameKey> frames_;  // frames 0 .. the deepest `bound_` reads; empty before a run
  // Block runs: the place in `bound_` of the innermost frame's first slot (the block's
  // integers), if the steps read it, and a block's records for each place of the stack.
  std::optional<std::size_t> block_variable_;
  std::vector<values::FunctionRepr::SumTerm> block_terms_;
  // A block's positions read from elements, kBlockTerms for each axis of the read.
  std::vector<values::FunctionRepr::SumTerm> gather_terms_;

  // The integer `position` gives, `position` moved past it; in a block run, `block` is the
  // value of the block's variable for the term. False when it gives none.
  bool read_index(const Position*& position, std::optional<std::int64_t> block,
                  std::size_t& out) const;
  // The position a record holds: a non-negative integer.
  static bool position_of_record(const values::FunctionRepr::SumTerm& term, std::size_t& out);
  // The position an affine one gives for its variable holding `variable`: false when it is
  // negative or out of the integers' range.
  static bool affine_position(const Position& position, std::int64_t variable, std::size_t& out);
  // An axis of a block read: its first position and how far it moves from one term to the next
  // (0 when it stays); false when the block cannot be read along it.
  bool block_axis(const Position*& position, std::int64_t first, std::size_t& index,
                  std::size_t& step) const;
  // Whether an element position reads the block's variable.
  bool reads_block_variable(const Position& position) const;

  // An element read: its tensor, its producer as a record source (if it is one), its axes.
  struct ElementRead {
    const containers::DelayedArray<values::Value>* tensor = nullptr;
    const values::SimpleTermSource* source = nullptr;
    std::uint32_t axes = 0;
  };
  bool block_element(const Step& step, const Position*& position, std::int64_t first,
                     std::size_t count, BlockSlot& out);
  // The block's records of an element read at `position` (moved past its positions).
  bool block_read(const ElementRead& read, const Position*& position, std::int64_t first,
                  std::size_t count, BlockSlot& out);
  // The same, term by term, when the positions of the axes in `gathered` (as bits) are elements
  // that move with the block (their records in `gather_terms_`); `index` holds the other axes'
  // (the first term's) and `steps` how far each moves from one term to the next (0: it stays).
  bool gather(const ElementRead& read, std::span<std::size_t> index,
              std::span<const std::size_t> steps, std::uint32_t gathered, std::size_t count,
              BlockSlot& out);

  containers::Subscript key_;  // an entry's key, its texts' room kept from one term to the next
  // The label the innermost frame's first slot holds (set_label).
  const void* label_order_ = nullptr;
  std::size_t label_position_ = 0;
  std::span<const SlotLabel> slot_labels_;  // set_slot_labels
  // The positions of the labels an entry's key components are, when each is a slot of
  // `slot_labels_` of its key position's set; false otherwise.
  bool key_label_positions(const Step& step, const Position* position,
                           std::span<std::size_t> out) const;
  // A block run of labels (run_label_block): the block's variable holds the labels from the
  // block's first on, read only as the key of entries at their position.
  bool label_block_ = false;
  // The label set and the block's variable the steps were last checked to read the variable
  // only as such a key of.
  const void* label_block_order_ = nullptr;
  std::optional<std::size_t> label_block_variable_;
  bool label_block_slot_labels_ = false;  // whether set_slot_labels gave labels then
  bool label_block_reads_ = false;
  // Whether the steps read the block's variable only as the key of entries of dictionaries
  // keyed by the labels of `order` in order, or as a component of `order` of the key of entries
  // read by their labels' positions (DelayedDict::at_positions).
  bool reads_slot_as_label_key(const void* order) const;
  // Whether an entry's key is read by the slots' labels' positions (set_slot_labels), a
  // component that is the block's variable naming a label of `order`.
  bool reads_key_by_slot_labels(const Step& step, const Position* key, const void* order) const;
  // A label block's run, its variable `block_variable_`.
  bool label_block_run(const EvalEnv& env, const void* order, std::size_t first, std::size_t count,
                       std::vector<values::FunctionRepr::SumTerm>& out);
  // The entries of a label block keyed by a product of label sets (its variable one of the key's
  // components): the positions of the other components from the slots' labels.
  bool block_entry_at_positions(const Step& step, const Position* key, std::size_t first,
                                std::size_t count, BlockSlot& out);
  bool position_free_of_block_variable(const Position*& position) const;

  // The entry at the key the positions give (the block variable at `*block_first` when that
  // is given), written into `out`; false when the key is not one the lookup takes as the general
  // subscript does (a string or an integer), the dictionary does not hold it, or its value is
  // no simple term.
  bool entry(const Step& step, const Position* position, const std::int64_t* block_first,
             values::FunctionRepr::SumTerm& out);
  bool block_entry(const Step& step, const Position*& position, std::int64_t first,
                   std::size_t count, BlockSlot& out);
  bool block_binary(const Step& step, std::size_t count, BlockSlot& lhs, const BlockSlot& rhs);
  bool block_unary(const Step& step, std::size_t count, BlockSlot& operand);
};

}  // namespace bq::evaluation::detail
