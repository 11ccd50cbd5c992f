// The fixed order in which the extension module and its submodules receive their contents.
// Functions, classes and objects are registered under these names by the files that define
// them (binding/registry.h); the module takes, in this order, whichever are registered.
#pragma once

#include <span>
#include <string_view>

namespace bq::python::assembly {

// Module functions of brevanquist._brevanquist, after `__version__`, `__main__`, the
// exceptions and the class `Type`.
std::span<const char* const> module_functions();
// Classes and enumerations of brevanquist._brevanquist, after the module functions.
std::span<const char* const> module_classes();
// The eight interval builders of each generation module, in order.
std::span<const char* const> interval_builders();
// Classes of the `core` submodule, then its two run-time aliases.
std::span<const char* const> core_classes();
std::span<const char* const> core_aliases();
// Classes that exist as bases only and are exported by no module.
std::span<const char* const> unexported_classes();

// Module paths of the function and object registrations.
inline constexpr const char* kMainModule = "";
inline constexpr const char* kGenerationModule = "generation";
inline constexpr const char* kGenerationValueModule = "generation.value";
inline constexpr const char* kGenerationSizeModule = "generation.size";
inline constexpr const char* kCoreModule = "core";

// True when the name has a place in the assembly of the module path.
bool has_function_place(std::string_view module, std::string_view name);
bool has_class_place(std::string_view name);
bool has_object_place(std::string_view module, std::string_view name);

}  // namespace bq::python::assembly
