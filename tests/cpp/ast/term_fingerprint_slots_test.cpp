// A store's slots of fingerprints find, for every window of its templates, the same last template
// of a fingerprint as the scan of every one: factors met again within a window and past it, -0.0
// beside 0.0 and integers beside equal floats, in stores grown in place, copied and branched.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ast/term_sum.h"
#include "tree_fixtures.h"

namespace bq::ast {
namespace {

using namespace testing;

// A template scaled by `factor` (a float literal, or an integer one when it is integral and
// `as_integer`), written at one place.
TermTemplate scaled_template(double factor, bool as_integer) {
  TermTemplate t{fvar("x"), {}, {}, {}, {}, {}};
  const Ref literal = as_integer ? int_lit(static_cast<std::int64_t>(factor), span_at(3))
                                 : float_lit(factor, span_at(3));
  t.wraps.push_back(TermWrap{WrapForm::TimesConstant, span_at(1), span_at(2), {}, literal});
  return t;
}

// The factor of level `k`: new at most levels, met again 7, 63, 64 or 65 levels on at others,
// and now and then a signed zero, a zero or an integer.
TermTemplate level_template(std::uint32_t k) {
  switch (k % 11) {
    case 0:
      return scaled_template(k % 2 ? -0.0 : 0.0, false);
    case 1:
      return scaled_template(0, true);
    case 2:
      return scaled_template(static_cast<double>(k % 5), k % 3 == 0);
    case 3:
      return scaled_template(1 + static_cast<double>(k % 7) * 1e-7, false);
    case 4:
      return scaled_template(1 + static_cast<double>(k % (63 + k % 3)) * 1e-9, false);
    default:
      return scaled_template(1 + static_cast<double>(k) * 1e-7, false);
  }
}

// Every window of at least `narrowest` templates ending at the store's end, and a few ending
// before it, asked for the fingerprint of each template in it and one of none.
void expect_scan_found(TermRecords& records, std::uint32_t narrowest) {
  const auto count = static_cast<std::uint32_t>(records.template_count());
  const std::uint64_t absent = wraps_fingerprint(scaled_template(-12345.5, false).wraps);
  for (std::uint32_t end = count; end + 3 > count && end > 0; --end) {
    for (std::uint32_t width = narrowest; width <= end; width += width < 70 ? 1 : 37) {
      const std::uint32_t first = end - width;
      for (std::uint32_t id = first; id < end; ++id) {
        const std::uint64_t f = records.template_fingerprints()[id];
        ASSERT_EQ(records.last_template_with_fingerprint(first, end, f),
                  last_with_fingerprint(records.template_fingerprints(), first, end, f))
            << first << " " << end << " " << id;
      }
      ASSERT_EQ(records.last_template_with_fingerprint(first, end, absent), end);
    }
  }
}

TEST(TermFingerprintSlots, FindTheTemplatesTheScanFinds) {
  TermRecords records;
  for (std::uint32_t k = 0; k < 300; ++k) {
    records.add_template(level_template(k));
    // Asked as a chain's search asks, its window the last 64, from the 33rd template on: the
    // slots are made at the first wide window and kept by every template added after.
    const auto count = static_cast<std::uint32_t>(records.template_count());
    if (count >= 33) {
      const std::uint32_t first = count > 64 ? count - 64 : 0;
      const std::uint64_t f = records.template_fingerprints()[count - 1];
      ASSERT_EQ(records.last_template_with_fingerprint(first, count - 1, f),
                last_with_fingerprint(records.template_fingerprints(), first, count - 1, f))
          << k;
    }
  }
  expect_scan_found(records, 1);
}

TEST(TermFingerprintSlots, CopiesAndBranchesMakeSlotsOfTheirOwn) {
  auto records = std::make_shared<TermRecords>();
  for (std::uint32_t k = 0; k < 120; ++k) {
    const std::uint32_t id = records->add_template(level_template(k));
    records->append(TermValues{id, k, {}});
  }
  // The store's slots are made from a late window; the copy's and the branch's from none.
  const std::uint64_t f = records->template_fingerprints()[100];
  EXPECT_EQ(records->last_template_with_fingerprint(80, 120, f),
            last_with_fingerprint(records->template_fingerprints(), 80, 120, f));
  auto copy = records->copy_prefix(90, 0);
  records->append(TermValues{0, 1, {}});
  auto branch = records->branch(100, 0);
  for (std::uint32_t k = 120; k < 200; ++k) {
    copy->add_template(level_template(k + 7));
    branch->add_template(level_template(k + 13));
    records->add_template(level_template(k));
  }
  // Windows from before the store's slots began are scanned.
  expect_scan_found(*records, 32);
  expect_scan_found(*copy, 32);
  expect_scan_found(*branch, 32);
}

}  // namespace
}  // namespace bq::ast
