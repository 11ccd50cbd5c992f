// The texts of model errors built from declarations.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "diagnostics/records/model_error.h"
#include "model_test_support.h"
#include "typing/latex_trees.h"

namespace bq::model {
namespace {

namespace lt = typing::testing_latex;
using ME = diagnostics::ModelErrorMessage;

// Builds the error directly instead of provoking it by a declaration, so the shapes need not
// really contradict the dimension 2 in the message.
TEST(ModelErrors, InconsistentShapeWritesEachEntry) {
  struct Case {
    std::vector<std::optional<lt::LRef>> shape;
    std::string entries;
  };
  // An axis without a length prints as a colon, as in a Python slice, and an empty shape leaves
  // nothing between the brackets. Source locations do not show.
  const Case cases[] = {
      {{std::nullopt, std::nullopt}, ":, :"},
      {{lt::var("N", lt::line(3))}, "N"},
      {{lt::var("N"), std::nullopt, lt::lit(4)}, "N, :, 4"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::optional<diagnostics::LatexExprRef>> shape;
    for (const auto& entry : c.shape) {
      // Converts each test expression to the shared reference type of the error record, keeping
      // open axes empty.
      shape.push_back(entry ? std::optional<diagnostics::LatexExprRef>(entry->shared())
                            : std::nullopt);
    }
    EXPECT_EQ(testing::error_text(diagnostics::ModelError::wrap(
                  ME{ME::InconsistentDimensionAndShape{lt::name("p"), 2, shape}})),
              "E-MD0000: Dimension mismatch: placeholder `p` is declared to be of dimension 2, "
              "but given inconsistent shape [" +
                  c.entries + "]");
  }
}

}  // namespace
}  // namespace bq::model
