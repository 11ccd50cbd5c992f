// Byte strings as spaced lower-case hex, for readable comparisons of encodings.
// (The bodies are compiled once, in hex.cpp.)
#pragma once

#include <string>
#include <string_view>

std::string hex(std::string_view bytes);
