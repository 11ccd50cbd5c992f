/*
 * Lowers UTF-8 text by table lookups. Text that is wholly ASCII is lowered byte by byte; other
 * text is decoded into code points first, then each point is mapped and encoded again. A point is
 * tried as capital sigma, then as an expansion to several code points, then against the runs of
 * simple mappings. The lookups in ranges and runs are binary searches, so those tables must be
 * sorted by `first` without overlaps.
 */
#include "support/unicode_lower_case.h"

#include <algorithm>
#include <vector>

#include "support/unicode_lower_case_table.h"
#include "support/utf8.h"

namespace bq::support {
namespace {

constexpr char32_t kCapitalSigma = 0x3A3;
constexpr char32_t kSmallSigma = 0x3C3;
constexpr char32_t kFinalSigma = 0x3C2;

// The predecessor of the first range that starts after `c` is the one range that can hold it.
bool in_ranges(std::span<const lower_case_table::Range> ranges, char32_t c) {
  auto it =
      std::upper_bound(ranges.begin(), ranges.end(), c,
                       [](char32_t v, const lower_case_table::Range& r) { return v < r.first; });
  return it != ranges.begin() && c <= std::prev(it)->last;
}

char32_t simple_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  auto it =
      std::upper_bound(lower_case_table::runs.begin(), lower_case_table::runs.end(), c,
                       [](char32_t v, const lower_case_table::Run& r) { return v < r.first; });
  if (it == lower_case_table::runs.begin()) return c;
  const lower_case_table::Run& run = *std::prev(it);
  // Points between the steps are left alone: in a run from 0x100 with step 2 and delta 1, 0x102
  // becomes 0x103 and 0x101 stays.
  if (c > run.last || (c - run.first) % run.step != 0) return c;
  return static_cast<char32_t>(static_cast<std::int64_t>(c) + run.delta);
}

const char* expansion_of(char32_t c) {
  for (const lower_case_table::Expansion& e : lower_case_table::expansions) {
    if (e.code_point == c) return e.utf8;
  }
  return nullptr;
}

// Capital sigma at `i` is final when a cased letter precedes it and none follows it, skipping
// case-ignorable code points on both sides.
bool is_final_sigma(const std::vector<char32_t>& text, std::size_t i) {
  std::size_t j = i;
  while (j > 0 && in_ranges(lower_case_table::case_ignorable, text[j - 1])) --j;
  if (j == 0 || !in_ranges(lower_case_table::cased, text[j - 1])) return false;
  std::size_t k = i + 1;
  while (k < text.size() && in_ranges(lower_case_table::case_ignorable, text[k])) ++k;
  return k == text.size() || !in_ranges(lower_case_table::cased, text[k]);
}

}  // namespace

std::string utf8_to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii) {
    for (char c : text) out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
    return out;
  }
  // Code points, with a marker for bytes that start no valid sequence (copied as they are).
  constexpr char32_t kInvalid = 0xFFFFFFFF;
  // The whole text is decoded before anything is mapped, because the sigma rule looks both ways
  // from its position.
  std::vector<char32_t> points;
  std::vector<char> invalid_bytes;
  for (std::size_t i = 0; i < text.size();) {
    auto [c, length] = decode_utf8(text, i);
    if (length == 0) {
      points.push_back(kInvalid);
      invalid_bytes.push_back(text[i]);
      // One byte is skipped, not a presumed sequence, so a valid character right after a bad byte
      // is still decoded.
      ++i;
    } else {
      points.push_back(c);
      i += length;
    }
  }
  std::size_t next_invalid = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    char32_t c = points[i];
    if (c == kInvalid) {
      // The bytes were stored in the order of their markers, so one running index pairs them up.
      out.push_back(invalid_bytes[next_invalid++]);
    } else if (c == kCapitalSigma) {
      append_utf8(out, is_final_sigma(points, i) ? kFinalSigma : kSmallSigma);
    } else if (const char* expanded = expansion_of(c)) {
      out += expanded;
    } else {
      append_utf8(out, simple_lower(c));
    }
  }
  return out;
}

}  // namespace bq::support
