// Filling a catalogue message template: "{name}" takes the named field, "{}" the next
// positional value, "{N}" the positional value N, and "{{" / "}}" stand for literal braces.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bq::diagnostics {

struct TemplateArgs {
  std::vector<std::pair<std::string_view, std::string>> named;
  std::vector<std::string> positional;

  TemplateArgs& with(std::string_view name, std::string value) {
    named.emplace_back(name, std::move(value));
    return *this;
  }
  TemplateArgs& then(std::string value) {
    positional.push_back(std::move(value));
    return *this;
  }
};

// A placeholder without a value, or an unbalanced brace, is a broken invariant of the caller
// (template and fields are both the system's own) and throws InternalError.
std::string fill_template(std::string_view message_template, const TemplateArgs& args);

}  // namespace bq::diagnostics
