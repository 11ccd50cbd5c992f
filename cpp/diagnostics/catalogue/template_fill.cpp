/*
 * Expands a message template in one left-to-right pass, copying literal text and replacing
 * placeholders with the caller's named or positional values. Inserted values are not scanned
 * again, so braces inside them come out unchanged. Unbalanced braces and placeholders without a
 * value go to a helper that throws, so no half-filled message is returned.
 */
#include "diagnostics/catalogue/template_fill.h"

#include <cctype>

#include "support/internal_error.h"

namespace bq::diagnostics {
namespace {

[[noreturn]] void bad_template(std::string_view message_template, std::string_view why) {
  support::throw_internal_error("message template " + std::string(message_template) + ": " +
                                std::string(why));
}

bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  // Empty text does not count as a number; the caller tests for "{}" separately.
  return !text.empty();
}

}  // namespace

std::string fill_template(std::string_view tmpl, const TemplateArgs& args) {
  std::string out;
  out.reserve(tmpl.size() + 32);
  std::size_t next_positional = 0;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    char c = tmpl[i];
    if (c == '}') {
      if (i + 1 < tmpl.size() && tmpl[i + 1] == '}') {
        out += '}';
        ++i;
        continue;
      }
      bad_template(tmpl, "unmatched '}'");
    }
    if (c != '{') {
      out += c;
      continue;
    }
    if (i + 1 < tmpl.size() && tmpl[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    std::size_t close = tmpl.find('}', i + 1);
    if (close == std::string_view::npos) bad_template(tmpl, "unmatched '{'");
    std::string_view key = tmpl.substr(i + 1, close - i - 1);
    i = close;
    if (key.empty() || all_digits(key)) {
      // An explicit index leaves the counter alone: "{} {1} {}" takes values 0, 1 and 1.
      std::size_t index = key.empty() ? next_positional++ : std::stoul(std::string(key));
      if (index >= args.positional.size()) bad_template(tmpl, "missing positional value");
      out += args.positional[index];
      continue;
    }
    bool found = false;
    // The first entry with a matching name wins, so a later duplicate is ignored.
    for (const auto& [name, value] : args.named) {
      if (name == key) {
        out += value;
        found = true;
        break;
      }
    }
    if (!found) bad_template(tmpl, "no value for {" + std::string(key) + "}");
  }
  return out;
}

}  // namespace bq::diagnostics
