// Names held one after the other in one text: the names of 10^5 rows of a loop, each a
// constraint of its own, would otherwise each take a string and most of them an allocation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bq::support {

class PackedNames {
 public:
  void push_back(std::string_view name) {
    text_.append(name);
    ends_.push_back(text_.size());
  }
  std::string_view operator[](std::size_t j) const {
    const std::size_t from = j == 0 ? 0 : ends_[j - 1];
    return std::string_view(text_).substr(from, ends_[j] - from);
  }
  std::size_t size() const { return ends_.size(); }
  void reserve(std::size_t names, std::size_t characters) {
    ends_.reserve(names);
    text_.reserve(characters);
  }
  bool empty() const { return ends_.empty(); }
  // The characters of every name.
  std::size_t text_size() const { return text_.size(); }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

}  // namespace bq::support
