/*
 * Writes the registered Python API as one JSON object, with a section for each kind of record. A
 * describer walks the linked record lists in order and feeds a small JSON writer, which keeps the
 * punctuation right as long as calls arrive in document order. Along the way it checks the
 * descriptions against what the classes and functions really register, to fetch docstrings and to
 * spot mismatches. Mismatches do not stop the walk: they are gathered as messages and written in
 * the last sections, after everything that can add to them.
 */
#include "binding/api_description.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "binding/api_records.h"
#include "binding/class_description.h"
#include "binding/default_text.h"
#include "binding/registry.h"
#include "binding/signature_text.h"
#include "binding/type_hint.h"

namespace bq::binding {
namespace {

// A JSON text written in one pass; commas are placed by `item`.
class JsonText {
 public:
  const std::string& text() const { return out_; }

  // The bracket is itself an element of whatever encloses it, so the comma is settled before it is
  // written; the flag is then set again for the first element inside.
  void open(char bracket) {
    item();
    out_ += bracket;
    first_ = true;
  }
  void close(char bracket) {
    out_ += bracket;
    // An empty container leaves the flag set, so it is cleared here: the closed container now
    // counts as an element of its parent, and a sibling after it needs a comma, as in [[],[]].
    first_ = false;
  }
  void key(std::string_view name) {
    item();
    quoted(name);
    out_ += ':';
    // The value after the colon must not get a comma. Writing that value clears the flag, so the
    // next key does get one: key a, number 1, key b gives "a":1,"b":.
    first_ = true;
  }
  void string(std::string_view value) {
    item();
    quoted(value);
  }
  void optional_string(const char* value) {
    if (value == nullptr) {
      null();
    } else {
      string(value);
    }
  }
  void number(std::uint64_t value) {
    item();
    out_ += std::to_string(value);
  }
  void boolean(bool value) {
    item();
    out_ += value ? "true" : "false";
  }
  void null() {
    item();
    out_ += "null";
  }

 private:
  // Must run exactly once before each element or key; a second call for the same element would
  // write a stray comma.
  void item() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  // Escapes what JSON forbids inside a string. Bytes from 0x80 up are copied as they are, so the
  // output is valid UTF-8 only if the input is.
  void quoted(std::string_view value) {
    out_ += '"';
    for (char c : value) {
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\t':
          out_ += "\\t";
          break;
        case '\r':
          out_ += "\\r";
          break;
        default:
          // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a
          // control character without the cast.
          if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out_ += escaped;
          } else {
            out_ += c;
          }
      }
    }
    out_ += '"';
  }

  std::string out_;
  bool first_ = true;
};

// The file of a record relative to the sources: the paths the compiler was given may be
// absolute or relative to a build folder.
std::string_view relative_source(const char* file) {
  // A null file gives an empty path. The result is a view into `file`, with no copy made.
  std::string_view path = file == nullptr ? std::string_view() : file;
  for (std::string_view root : {"/cpp/", "/tests/"}) {
    const std::size_t at = path.rfind(root);
    // The last occurrence counts, so a checkout below another folder called cpp is still cut at
    // the inner one, and /cpp/ is tried before /tests/. "/w/cpp/ast/type.h" and
    // "../cpp/ast/type.h" both become "cpp/ast/type.h"; the extra 1 drops the leading slash.
    if (at != std::string_view::npos) return path.substr(at + 1);
  }
  while (path.starts_with("../")) path.remove_prefix(3);
  return path;
}

// Holds the state of a single description: the text and the two message lists only grow, so an
// object serves for one run.
class Describer {
 public:
  std::string run() {
    json_.open('{');
    classes();
    enums();
    methods();
    functions();
    aliases();
    variables();
    reexports();
    module_docs();
    // The two message lists come last because the sections above fill them while they are being
    // written.
    texts("errors", errors_);
    texts("unfinished", unfinished_);
    json_.close('}');
    return json_.text();
  }

 private:
  // Writes one value, so the caller must have written a key or opened an array first. `owner`
  // serves only to say in an error whose hint is absent; null then stands in for the object so
  // that the JSON stays well formed.
  void hint(const ApiHint* description, std::string_view owner) {
    if (description == nullptr) {
      errors_.push_back(std::string(owner) + ": no type hint");
      json_.null();
      return;
    }
    TypeHint built = build_type_hint(*description);
    json_.open('{');
    json_.key("text");
    json_.string(built.text);
    json_.key("imports");
    json_.open('[');
    for (const std::string& module : built.imports) json_.string(module);
    json_.close(']');
    json_.key("local_refs");
    json_.open('{');
    for (const auto& [name, module] : built.local_refs) {
      json_.key(name);
      json_.string(module);
    }
    json_.close('}');
    json_.key("module");
    if (built.module) {
      json_.string(*built.module);
    } else {
      json_.null();
    }
    json_.close('}');
  }

  // Adds a key to the object that is open at the call: the path, line and column as one array.
  void place(const SourcePlace& at) {
    json_.key("place");
    json_.open('[');
    json_.string(relative_source(at.file));
    json_.number(at.line);
    json_.number(at.column);
    json_.close(']');
  }

  // The key is written even without a deprecation, with null as its value, so the objects keep the
  // same set of keys.
  void deprecation(const Deprecation* deprecated) {
    json_.key("deprecation");
    if (deprecated == nullptr) {
      json_.null();
      return;
    }
    json_.open('{');
    json_.key("since");
    json_.string(deprecated->since);
    json_.key("note");
    json_.string(deprecated->note);
    json_.close('}');
  }

  void type_id(const ClassDescription* cls) {
    json_.key("type_id");
    if (cls == nullptr) {
      json_.null();
    } else {
      // The description's address serves as an identifier, which lets a reader match the entries
      // of classes, enums and methods with each other. It holds within one process only and may
      // differ in the next run.
      json_.number(reinterpret_cast<std::uintptr_t>(cls));
    }
  }

  void classes() {
    json_.key("classes");
    json_.open('[');
    for (const ApiClassRecord* r = api_class_records().head(); r != nullptr; r = r->next) {
      json_.open('{');
      json_.key("module");
      json_.optional_string(r->module);
      json_.key("name");
      // The registered description's name wins over the record's own, which is needed only when
      // there is no description. One of the two must therefore be set.
      json_.string(r->type_id != nullptr ? r->type_id->name : r->name);
      json_.key("doc");
      json_.string(r->type_id != nullptr && r->type_id->doc != nullptr ? r->type_id->doc : "");
      type_id(r->type_id);
      json_.key("bases");
      json_.open('[');
      for (const ApiHint* base : r->bases) hint(base, r->name ? r->name : r->type_id->name);
      json_.close(']');
      json_.key("defines_str");
      json_.boolean((r->flags & ApiClassRecord::kDefinesStr) != 0);
      json_.key("exception");
      json_.boolean((r->flags & ApiClassRecord::kException) != 0);
      place(r->place);
      json_.close('}');
    }
    json_.close(']');
  }

  void enums() {
    json_.key("enums");
    json_.open('[');
    for (const ApiEnumRecord* r = api_enum_records().head(); r != nullptr; r = r->next) {
      // Unlike a class record, an enum record must have a description: it is dereferenced without
      // a test.
      const ClassDescription& cls = *r->type_id;
      json_.open('{');
      json_.key("module");
      json_.optional_string(r->module);
      json_.key("name");
      json_.string(cls.name);
      json_.key("doc");
      json_.string(cls.doc != nullptr ? cls.doc : "");
      type_id(&cls);
      json_.key("members");
      json_.open('[');
      const std::size_t count = cls.members != nullptr ? cls.members->count : 0;
      // Docstrings for members are optional as a whole, but once given there must be one for each
      // member, since they are paired by position.
      if (!r->member_docs.empty() && r->member_docs.size() != count) {
        errors_.push_back(std::string(cls.name) + ": member docstrings do not match the members");
      }
      for (std::size_t i = 0; i < count; ++i) {
        json_.open('[');
        json_.string(cls.members->names[i]);
        // After a mismatch the members are still listed. With three members and two docstrings the
        // third gets an empty text; docstrings beyond the last member are dropped.
        json_.string(i < r->member_docs.size() ? r->member_docs[i] : "");
        json_.close(']');
      }
      json_.close(']');
      place(r->place);
      json_.close('}');
    }
    json_.close(']');
  }

  void methods() {
    json_.key("methods");
    json_.open('[');
    for (const ApiMethodsRecord* r = api_methods_records().head(); r != nullptr; r = r->next) {
      const ClassDescription& cls = *r->type_id;
      json_.open('{');
      type_id(&cls);
      json_.key("class");
      json_.string(cls.name);
      json_.key("getters");
      // The flag selects the extra check that a setter's attribute can be written.
      members(cls, r->getters, false);
      json_.key("setters");
      members(cls, r->setters, true);
      json_.key("methods");
      json_.open('[');
      for (const ApiCallable& method : r->methods) callable(method, &cls);
      json_.close(']');
      place(r->place);
      json_.close('}');
    }
    json_.close(']');
  }

  void functions() {
    json_.key("functions");
    json_.open('[');
    for (const ApiFunctionRecord* r = api_function_records().head(); r != nullptr; r = r->next) {
      json_.open('{');
      json_.key("module");
      json_.optional_string(r->module);
      // The fields go straight into the object opened here, so that module and place sit beside
      // the name. The null class sends the docstring lookup to the function records.
      callable_fields(r->callable, nullptr);
      place(r->place);
      json_.close('}');
    }
    json_.close(']');
  }

  void aliases() {
    json_.key("aliases");
    json_.open('[');
    for (const ApiTypeAliasRecord* r = api_type_alias_records().head(); r != nullptr; r = r->next) {
      json_.open('{');
      json_.key("name");
      json_.string(r->name);
      json_.key("module");
      json_.string(r->module);
      json_.key("hint");
      hint(r->hint, r->name);
      json_.key("doc");
      json_.optional_string(r->doc);
      place(r->place);
      json_.close('}');
    }
    json_.close(']');
  }

  void variables() {
    json_.key("variables");
    json_.open('[');
    for (const ApiVariableRecord* r = api_variable_records().head(); r != nullptr; r = r->next) {
      json_.open('{');
      json_.key("name");
      json_.string(r->name);
      json_.key("module");
      json_.string(r->module);
      json_.key("hint");
      hint(r->hint, r->name);
      place(r->place);
      json_.close('}');
    }
    json_.close(']');
  }

  void reexports() {
    json_.key("reexports");
    json_.open('[');
    for (const ApiReexportRecord* r = api_reexport_records().head(); r != nullptr; r = r->next) {
      json_.open('{');
      json_.key("target");
      json_.string(r->target_module);
      json_.key("source");
      json_.string(r->source_module);
      json_.key("members");
      if (r->members.empty()) {
        // A record without listed members is written as null, not as an empty array, so readers
        // must handle both forms.
        json_.null();
      } else {
        json_.open('[');
        for (const char* name : r->members) json_.string(name);
        json_.close(']');
      }
      place(r->place);
      json_.close('}');
    }
    json_.close(']');
  }

  void module_docs() {
    json_.key("module_docs");
    json_.open('[');
    for (const ApiModuleDocRecord* r = api_module_doc_records().head(); r != nullptr; r = r->next) {
      json_.open('{');
      json_.key("module");
      json_.string(r->module);
      json_.key("doc");
      json_.string(r->doc());
      place(r->place);
      json_.close('}');
    }
    json_.close(']');
  }

  void texts(std::string_view name, const std::vector<std::string>& values) {
    json_.key(name);
    json_.open('[');
    for (const std::string& value : values) json_.string(value);
    json_.close(']');
  }

  // Getters and setters, each with the docstring of the registered attribute of its name.
  void members(const ClassDescription& cls, std::span<const ApiMember> list, bool setters) {
    json_.open('[');
    for (const ApiMember& member : list) {
      const std::string owner = std::string(cls.name) + "." + member.name;
      // The lookup goes by name into the attributes the class registers, which hold the docstring;
      // the described member itself supplies only the hint and the deprecation.
      const GetterDef* registered = find_getter(cls, member.name);
      if (registered == nullptr) {
        errors_.push_back(owner + ": no registered attribute of this name");
      } else if (setters && !registered->writable()) {
        errors_.push_back(owner + ": the registered attribute cannot be set");
      }
      json_.open('{');
      json_.key("name");
      json_.string(member.name);
      json_.key("hint");
      hint(member.hint, owner);
      json_.key("doc");
      json_.string(registered != nullptr && registered->doc() != nullptr ? registered->doc() : "");
      deprecation(member.deprecation);
      json_.close('}');
    }
    json_.close(']');
  }

  void callable(const ApiCallable& entry, const ClassDescription* cls) {
    json_.open('{');
    callable_fields(entry, cls);
    json_.close('}');
  }

  // Expects an open object and adds to it, which lets functions and methods share it. What is
  // printed comes from the signature in `shown`; the one in `registered` serves to find the
  // docstring and to say whether there is a registered entry.
  void callable_fields(const ApiCallable& entry, const ClassDescription* cls) {
    const Signature& shown = *entry.shown;
    const std::string owner =
        cls != nullptr ? std::string(cls->name) + "." + member_name(shown) : shown.function_name;
    const char* doc = entry.doc;
    // A docstring given by the entry wins and skips the lookup, and with it the check that the
    // signature is registered.
    if (doc == nullptr && entry.registered != nullptr) {
      // Two layers of absence: an empty optional means that no entry has this signature, which is
      // an error, while a null pointer inside means that the entry was found but has no docstring.
      std::optional<const char*> registered_doc =
          cls != nullptr ? method_doc(*cls, *entry.registered) : function_doc(*entry.registered);
      if (!registered_doc) {
        errors_.push_back(owner + ": no registered entry has the described signature");
      }
      doc = registered_doc.value_or(nullptr);
    }
    json_.key("name");
    json_.string(member_name(shown));
    json_.key("parameters");
    json_.open('[');
    for (const Parameter* parameter : shown.parameters) this->parameter(*parameter, owner);
    // The variadic parameter is not among the listed ones; it closes the array.
    if (shown.variadic()) variadic(shown.varargs);
    json_.close(']');
    json_.key("result");
    hint(entry.result, owner);
    json_.key("doc");
    json_.string(doc != nullptr ? doc : "");
    json_.key("kind");
    json_.string(entry.kind == ApiCallableKind::kStaticMethod  ? "static"
                 : entry.kind == ApiCallableKind::kConstructor ? "constructor"
                                                               : "instance");
    json_.key("overload");
    json_.boolean(entry.is_overload);
    json_.key("registered");
    json_.boolean(entry.registered != nullptr);
    deprecation(entry.deprecation);
    json_.key("ignore");
    json_.optional_string(entry.ignore);
  }

  void parameter(const Parameter& parameter, const std::string& owner) {
    // Messages name a parameter through its callable, for example Model.add(name).
    const std::string name = owner + "(" + parameter.name + ")";
    json_.open('{');
    json_.key("name");
    json_.string(parameter.name);
    json_.key("kind");
    json_.string(parameter.kind == kPositionalOnly ? "positional_only"
                 : parameter.kind == kKeywordOnly  ? "keyword_only"
                                                   : "positional_or_keyword");
    json_.key("hint");
    hint(parameter.hint, name);
    json_.key("default");
    // Null marks a parameter that must be given; an optional one gets an object, so a reader can
    // tell the two apart even when the default's text is empty.
    if (parameter.requirement == kRequired) {
      json_.null();
    } else {
      stub_default(parameter, name);
    }
    json_.close('}');
  }

  void stub_default(const Parameter& parameter, const std::string& name) {
    const StubDefault* given = parameter.stub_default;
    std::string text;
    const char* module = nullptr;
    // Declared outside the branch because `module` may point into it until the JSON is written
    // below.
    std::string qualifier_module;
    if (given == nullptr) {
      text = parameter.default_text;
      // Without a default written for the stub, the run-time text is used, and an ellipsis there
      // says nothing about the value, so it is reported.
      if (text == "...") errors_.push_back(name + ": the default is shown as ... at run time");
    } else {
      text = stub_default_text(*given);
      // Kept apart from the errors: the given text is still written, together with the reason it
      // is not final.
      if (given->unfinished != nullptr) unfinished_.push_back(name + ": " + given->unfinished);
      if (given->qualifier != nullptr) {
        // The hint is built only to learn which module the qualifier belongs to. No module, or an
        // empty name, leaves `module` null.
        qualifier_module = build_type_hint(*given->qualifier).module.value_or("");
        if (!qualifier_module.empty()) module = qualifier_module.c_str();
      }
    }
    json_.open('{');
    json_.key("text");
    json_.string(text);
    json_.key("module");
    json_.optional_string(module);
    json_.close('}');
  }

  // A signature carries just a name for its variadic parameter, so the hint is the fixed
  // typing.Any and the default is null.
  void variadic(const char* name) {
    static constexpr const char* kTyping[] = {"typing"};
    static constexpr ApiHint kAny = hint_forms::fixed("typing.Any", kTyping);
    json_.open('{');
    json_.key("name");
    json_.string(name);
    json_.key("kind");
    json_.string("var_positional");
    json_.key("hint");
    hint(&kAny, name);
    json_.key("default");
    json_.null();
    json_.close('}');
  }

  // Visits the fixed block, if there is one, and then the registered blocks in list order. The
  // visitor cannot end the walk early, so a search that overwrites its result keeps the last
  // match.
  template <class Visit>
  static void each_block(const ClassDescription& cls, Visit visit) {
    if (cls.fixed_block != nullptr) visit(*cls.fixed_block);
    for (const MethodBlockNode* node = cls.registered_blocks.head(); node != nullptr;
         node = node->next) {
      visit(*node->block);
    }
  }

  static const GetterDef* find_getter(const ClassDescription& cls, std::string_view name) {
    const GetterDef* found = nullptr;
    each_block(cls, [&](const MethodBlock& block) {
      for (const GetterDef& getter : block.getters) {
        // A name found in several blocks resolves to the last one visited, so a registered block
        // takes precedence over the fixed one.
        if (name == getter.name()) found = &getter;
      }
    });
    return found;
  }

  // The docstring of the method, constructor or call slot bound with `signature`; nothing when
  // no entry of the class is. A slot has no docstring of its own.
  static std::optional<const char*> method_doc(const ClassDescription& cls,
                                               const Signature& signature) {
    std::optional<const char*> found;
    each_block(cls, [&](const MethodBlock& block) {
      for (const MethodDef& method : block.methods) {
        // Signatures are compared by address, not by content: overloads sharing a name stay
        // distinct, and an equal copy of a signature would not be found.
        if (&method.signature() == &signature) found = method.doc();
      }
      for (const SlotDef& slot : block.slots) {
        // Assigning nullptr leaves the optional holding a null pointer, which counts as found;
        // only nullopt means that nothing matched.
        if (slot.signature() == &signature) found = nullptr;
      }
    });
    return found;
  }

  static std::optional<const char*> function_doc(const Signature& signature) {
    for (const FunctionRecord* r = function_records().head(); r != nullptr; r = r->next) {
      // Stops at the first record with this very signature object, again matched by address.
      if (&r->def.signature() == &signature) return r->def.doc();
    }
    return std::nullopt;
  }

  JsonText json_;
  // Mismatches between description and registration go here; defaults marked as not final go to
  // the list below.
  std::vector<std::string> errors_;
  std::vector<std::string> unfinished_;
};

}  // namespace

// A fresh describer for each call keeps text, comma state and messages from carrying over, and the
// records are read anew each time.
std::string api_description_json() { return Describer().run(); }

}  // namespace bq::binding
