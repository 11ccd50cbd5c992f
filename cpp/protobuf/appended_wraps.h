// The wraps a node walk appended to compact trees' steps, found again by what they write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ast/term_sum.h"
#include "ast/term_tree.h"

namespace bq::protobuf::decoding {

// A chain on the right scaled by a factor that repeats only after more levels than the steps'
// own search looks back (`e = (t - e) * (1 + (i % 1000) * 1e-7)`) would append a wrap a level
// (over 100 bytes each, the read problem's most); a wrap met again, however far back, takes the
// id of the one appended first. Any id whose wrap in the steps grown is written alike is right
// there, so the index needs no knowledge of which steps it was filled for: an id it gives is
// checked against the steps asked about, and one that fails is left to the steps' own search.
class AppendedWraps {
 public:
  // The id in `steps` of a wrap written as `wrap`: one appended before, or a new one.
  std::uint32_t id_for(ast::TermSteps& steps, const ast::TermWrap& wrap);

 private:
  void remember(std::uint64_t key, std::uint32_t id);
  void grow();

  // Each slot is the upper half of a fingerprint over 1 + the latest id given for it (0: none);
  // a power of two in size, at most half full.
  std::vector<std::uint64_t> slots_;
  std::size_t used_ = 0;
};

}  // namespace bq::protobuf::decoding
