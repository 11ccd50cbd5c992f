// A problem compiled into an OMMX instance with a compiler: the objective, every constraint
// (ids kept across calls on one compiler), the named expressions saved in OMMX as named
// functions, and the decision variables (all, or only those used when pruning).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/hints/dropped_hint.h"
#include "compiler/problem/compiler_record.h"
#include "constraint_detection/detection_config.h"
#include "model/problem.h"
#include "ommx/messages.h"

namespace bq::constraint_detection {
struct DetectionMemo;
class BackgroundDetection;
}  // namespace bq::constraint_detection

namespace bq::compiler {

// With detection enabled the instance carries the one-hot and SOS1 hints found in the model
// (an empty set when none were found); disabled, it has no constraint hints. A `memo` kept
// with the problem spares a problem compiled again the detection run (detection_run.h).
// Detection never fails a compile: a failed run, or a hint that cannot be compiled, is left
// out and noted in `dropped_hints` (each error ending with `EvalProblem`). A failure carries
// `EvalProblem` as its outermost call-stack item; registrations made before it stay.
class PendingHints;
// With `pending`, the hints are not added: the detection run goes on while the instance is
// encoded, and *pending (set when detection is enabled) hands them to the encoder
// (ommx::v1::encode_to) once it has written the constraints.
values::EvalResult<ommx::v1::Instance> compile_problem_body(
    Compiler& compiler, const model::Problem& problem, bool prune_unused_dec_vars,
    const constraint_detection::ConstraintDetectionConfig& detection,
    constraint_detection::DetectionMemo* memo = nullptr,
    std::vector<DroppedHint>* dropped_hints = nullptr,
    std::unique_ptr<PendingHints>* pending = nullptr);

// The hints of a detection run still going when its instance is compiled. The compiler and the
// problem must outlive it, unchanged; dropped destroys the run, stopping it when it still goes.
class PendingHints final : public ommx::v1::LateHints {
 public:
  PendingHints(const Compiler& compiler, const model::Problem& problem,
               std::unique_ptr<constraint_detection::BackgroundDetection> run);
  ~PendingHints() override;
  PendingHints(const PendingHints&) = delete;
  PendingHints& operator=(const PendingHints&) = delete;

  const ommx::v1::IdRuns& binaries() const override { return binaries_; }
  // Has the hints compiled against `instance` (which must outlive this object, unchanged) on a
  // helper thread, beside the instance's encoding, once the run ends (on the run's own thread
  // when it still goes): they read only the compiled constraints, not their bytes. hints()
  // then waits for them; without a free helper thread, or when none has started them, it
  // compiles them itself.
  void begin(const ommx::v1::Instance& instance);
  // Stops the compile begun, if it still goes, and waits for it: the instance may go after.
  void end() noexcept;
  // Waits for the run (polling for Ctrl-C), compiles its hints against the instance's
  // constraints and checks them; hints that fail are dropped (`take_dropped`), never the
  // compile: the result is the hints kept, possibly none.
  std::optional<ommx::v1::ConstraintHints> hints(const ommx::v1::Instance& instance) override;
  // The hints are encoded, their side records' sets taken, where they are compiled: beside the
  // encoding when a helper thread takes them; those whose side records are all a family's
  // are left to the encoder (hint_fields() null).
  bool takes_side_sets() const override { return true; }
  const std::string* hint_fields() const override {
    return hint_fields_ ? &*hint_fields_ : nullptr;
  }
  // The hints dropped, as compile_problem_body notes them.
  std::vector<DroppedHint> take_dropped();

 private:
  std::optional<ommx::v1::ConstraintHints> compiled_hints(const ommx::v1::Instance& instance);
  // Drops the compile begun when no thread has started it (nor the detection run it follows).
  bool take_back_begun() noexcept;

  const Compiler& compiler_;
  const model::Problem& problem_;
  // Taken from by the compile beside, stopped and dropped only by this object's own thread.
  std::unique_ptr<constraint_detection::BackgroundDetection> run_;
  ommx::v1::IdRuns binaries_;
  std::vector<DroppedHint> dropped_;
  // The bytes of the hints given.
  std::optional<std::string> hint_fields_;
  // The compile begun on a helper thread: its result, what it threw, its phases.
  struct Beside;
  std::unique_ptr<Beside> beside_;
};

// Call inside a handler of std::bad_alloc met while encoding the problem's instance: rethrows
// it noting the problem's step, as a failure while compiling it notes it.
[[noreturn]] void rethrow_out_of_memory_in_problem(const model::Problem& problem);

// One scalar expression as an OMMX function; nothing is registered.
values::EvalResult<ommx::v1::Function> compile_function_expr(const Compiler& compiler,
                                                             const typing::ExprRef& expr);

}  // namespace bq::compiler
