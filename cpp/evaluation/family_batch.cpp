#include "evaluation/family_batch.h"

#include <utility>

#include "evaluation/comparison_family.h"
#include "support/fast_roads.h"
#include "support/parallel_parts.h"

namespace bq::evaluation {

namespace {

// Below this many elements a family's steps run on the compiling thread: what a batched family
// costs the compiling thread (its steps checked for copying, its evaluation kept until the
// batch is taken) is about what running its steps for this many elements does (a loop of
// families of 64 compiled three times slower batched).
constexpr std::size_t kLeastBatchedElements = 512;
// A batch is taken once it holds this many elements (a few parts' worth for every thread) or
// this many families (each holds its evaluation, some kilobytes, until then).
constexpr std::size_t kBatchElements = std::size_t{1} << 18;
constexpr std::size_t kBatchFamilies = 512;

}  // namespace

bool FamilyBatch::takes(std::size_t elements) {
  return elements >= kLeastBatchedElements &&
         support::parallel_parts(elements, kFamilyElementsPerPart) <= 1 &&
         support::parallel_parts(0, 0) > 1 && support::fast_road(support::FastRoad::kFamilyBatch);
}

// The compiling thread evaluates the next families meanwhile: the others are the runs'.
FamilyBatch::FamilyBatch() : runs_(support::parallel_parts(0, 0) - 1) {}

void FamilyBatch::add(Family family, std::size_t elements) {
  rests_.push_back(std::move(family.rest));
  runs_.add(std::move(family.run), elements);
  elements_ += elements;
}

bool FamilyBatch::full() const {
  return elements_ >= kBatchElements || rests_.size() >= kBatchFamilies;
}

FamilyBatch::Outcome FamilyBatch::take() {
  std::vector<std::function<values::EvalResult<void>()>> rests = std::exchange(rests_, {});
  elements_ = 0;
  runs_.finish();
  Outcome outcome;
  for (; outcome.done < rests.size(); ++outcome.done) {
    if (values::EvalResult<void> rest = rests[outcome.done](); !rest) {
      outcome.error = std::move(rest.error());
      break;
    }
  }
  return outcome;
}

}  // namespace bq::evaluation
