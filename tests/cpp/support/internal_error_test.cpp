/*
 * Checks that an InternalError's what() gives the thrown text unaltered and that check_invariant
 * throws one only for a false condition.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/internal_error.h"

using bq::support::InternalError;

TEST(InternalError, CarriesTheCallersTextExactly) {
  const std::string text = "index out of bounds: the len is 3 but the index is 5";
  try {
    bq::support::throw_internal_error(text);
    // Without this, a call that returned normally would pass the test.
    FAIL() << "no exception";
  } catch (const InternalError& error) {
    EXPECT_EQ(std::string(error.what()), text);
  }
}

TEST(InternalError, CheckInvariantThrowsOnlyWhenBroken) {
  EXPECT_NO_THROW(bq::support::check_invariant(true, "unused"));
  EXPECT_THROW(bq::support::check_invariant(false, "broken"), InternalError);
}
