/*
 * Fills a fresh environment on each call with five scalar names, three static and two dynamic.
 */
#include "view_testing.h"

namespace bq::typing::testing {

TypingEnv scalar_model_env() {
  TypingEnv env;
  env.declare(sym("N"), natural());
  env.declare(sym("q"), real());
  env.declare(sym("r"), real());
  env.declare(sym("x"), dyn(ScalarKind::Integer));
  env.declare(sym("y"), dyn(ScalarKind::Float));
  return env;
}

}  // namespace bq::typing::testing
