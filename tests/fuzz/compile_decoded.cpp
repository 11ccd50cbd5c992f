#include "compile_decoded.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "compiler/construction/build_compiler.h"
#include "compiler/generation/random_instance_data.h"
#include "compiler/problem/compile_problem.h"
#include "constraint_detection/detection_config.h"
#include "diagnostics/catalogue/catalogue.h"
#include "diagnostics/records/compiler_error.h"
#include "model/instance_data/placeholder_value.h"
#include "support/interrupt.h"
#include "support/text_budget.h"

namespace bq::protobuf::fuzzing {
namespace {

// A category label's labels as instance data hands them over: a list of texts.
class LabelSource final : public model::ValueSource {
 public:
  explicit LabelSource(std::vector<std::string> labels) : labels_(std::move(labels)) {}
  explicit LabelSource(std::string label) : label_(std::move(label)) {}

  model::SourceRead<numbers::Number> as_number() override { return refuse("scalar"); }
  model::SourceRead<model::DictKeyElement> as_category_label() override {
    if (!label_) return refuse("category label value");
    return model::DictKeyElement::string(*label_);
  }
  model::SourceRead<std::vector<model::SourcePtr>> as_sequence() override {
    if (label_) return refuse("vector");
    std::vector<model::SourcePtr> items;
    for (const std::string& label : labels_) items.push_back(std::make_unique<LabelSource>(label));
    return items;
  }
  model::SourceRead<model::SourceArray> as_array() override { return refuse("array"); }
  model::SourceRead<model::SourceNode> as_jagged() override { return refuse("jagged array"); }
  model::SourceRead<std::vector<model::SourceEntry>> as_dict() override { return refuse("dict"); }

 private:
  static std::unexpected<ast::ConversionError> refuse(const char* to) {
    return std::unexpected(
        ast::ConversionError{ast::ConversionError::CouldNotConvertValue{"label list", to}});
  }
  std::vector<std::string> labels_;
  std::optional<std::string> label_;
};

// Raises the interrupt flag once the deadline passes, as a Ctrl-C would.
class Watchdog {
 public:
  Watchdog() : thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void arm(std::chrono::milliseconds budget) {
    std::lock_guard lock(mutex_);
    deadline_ = std::chrono::steady_clock::now() + budget;
    armed_ = true;
    changed_.notify_all();
  }
  void disarm() {
    std::lock_guard lock(mutex_);
    armed_ = false;
    support::clear_interrupt_request();
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      if (!armed_) {
        changed_.wait(lock);
      } else if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_) {
        support::request_interrupt();
        armed_ = false;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::steady_clock::time_point deadline_;
  bool armed_ = false;
  bool done_ = false;
  std::thread thread_;
};

Watchdog& watchdog() {
  static Watchdog dog;
  return dog;
}

// Small data: sizes up to 2, values within [-3, 3], at most a few hundred thousand draws and
// 256 MiB: declared shapes of many axes multiply into arrays the fuzzer's memory cap refuses.
compiler::GenerationRequest small_request(std::uint64_t seed) {
  compiler::GenerationRequest request;
  request.seed = seed;
  request.memory_bytes = std::uint64_t{256} << 20;
  request.defaults.value = model::ValueRange{model::RangeBound<double>::included(-3),
                                             model::RangeBound<double>::included(3)};
  request.defaults.size = model::SizeRange{model::RangeBound<std::uint64_t>::included(0),
                                           model::RangeBound<std::uint64_t>::included(2)};
  auto polls = std::make_shared<int>(0);
  // Stops where Python's check of its signals would stop it, and after a few polls.
  request.stop = [polls] { return support::interrupt_requested() || ++*polls > 64; };
  return request;
}

// An error with an internal flag is a defect of the system, not of the model. One internal
// error is the model's own: a natural's arithmetic that ends negative or undefined (N - 2 * N,
// N % N with N = 0) is reported, where a natural is read, as "Must be natural, but got" the
// number or the undefined function.
std::string internal_error_text(const values::EvalError& error) {
  const diagnostics::DiagnosticCode code = diagnostics::compiler_error_code(*error.error);
  if (!diagnostics::is_internal(code)) return "";
  std::string message = diagnostics::compiler_error_message(*error.error);
  for (const char* model_fault :
       {"Must be natural, but got Constant(", "Must be natural, but got Function("}) {
    if (message.find(model_fault) != std::string::npos) return "";
  }
  return "internal error " + diagnostics::code_text(code) + ": " + message;
}

std::string compile_stage(const model::Problem& problem, std::uint64_t seed) {
  const model::Namespace& ns = problem.namespace_;
  auto drawn = compiler::draw_random_instance_data(compiler::namespace_placeholder_schemas(ns), ns,
                                                   small_request(seed));
  if (!drawn) {
    if (const auto* error = std::get_if<values::EvalError>(&drawn.error()))
      return internal_error_text(*error);
    return "";  // too large, or stopped: refused before anything was drawn
  }
  compiler::InstanceData data;
  for (auto& [name, labels] : drawn->labels) {
    data.emplace(name, compiler::InstanceDataEntry{std::make_unique<LabelSource>(std::move(labels)),
                                                   std::nullopt});
  }
  for (auto& [name, value] : drawn->placeholders) {
    data.emplace(
        name, compiler::InstanceDataEntry{
                  std::make_unique<model::PlaceholderValueSource>(std::move(value)), std::nullopt});
  }
  auto state = compiler::build_compiler(ns, std::move(data), {});
  if (!state) return internal_error_text(state.error());
  compiler::Compiler compiler{std::nullopt, std::move(*state), {}};
  // Detection runs the engine for tens of milliseconds: one compile in 32 has it.
  auto instance = compiler::compile_problem_body(
      compiler, problem, false,
      seed % 32 == 0 ? constraint_detection::evaluation_default_constraint_detection_config()
                     : constraint_detection::disabled_constraint_detection_config());
  if (!instance) return internal_error_text(instance.error());
  return "";
}

}  // namespace

std::string check_watched(std::chrono::milliseconds budget,
                          const std::function<std::string()>& check) {
  Watchdog& dog = watchdog();
  dog.arm(budget);
  std::string broken;
  try {
    broken = check();
  } catch (const support::Interrupted&) {
    // Stopped as Ctrl-C stops it: the property holds.
  } catch (const support::TextTooLong&) {
    // A text that would pass its budget, refused before it is written.
  } catch (const std::bad_alloc&) {
    // Refused before allocating: a model may ask for more elements than any memory holds (a
    // variable of 2^63 elements summed), and the user meets a MemoryError naming the step. Under
    // the fuzzer, an allocation that was tried and failed never gets here: its memory limits
    // stop the process at the request, as an out-of-memory finding.
  } catch (const std::exception& e) {
    broken = std::string("an exception escaped (a panic): ") + e.what();
  }
  dog.disarm();
  return broken;
}

std::string check_decoded_problem_compiles(const model::Problem& problem, std::uint64_t seed) {
  return check_watched(kCompileBudget, [&] { return compile_stage(problem, seed); });
}

}  // namespace bq::protobuf::fuzzing
