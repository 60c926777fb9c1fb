// The names file of the seven user memories: the names in memory order, a
// line feed between two names and none after the seventh.
#pragma once

#include <array>
#include <string>

namespace kdx {

// The bytes of the names file for the seven names.
std::string namesText(const std::array<std::string, 7>& names);

// Writes the seven names in one atomic replace. False, with the reason in
// `error`, when the file could not be written.
bool writenames(const std::string& path, const std::array<std::string, 7>& names, std::string* error = nullptr);

// Line n of the file becomes the name of memory n; a file with fewer lines
// leaves the later names as they are, and a missing file changes nothing.
// Whatever follows the sixth line feed is the seventh name, nothing included.
void readnames(const std::string& path, std::array<std::string, 7>& names);

// The same, from the bytes of a names file.
void readnamesText(const std::string& text, std::array<std::string, 7>& names);

}  // namespace kdx
