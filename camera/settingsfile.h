// The settings file of one record, as bytes: what Camera::writefile writes
// and Camera::readfile reads, without the file around it.
#pragma once

#include <cstddef>
#include <string>

#include "camera/camera.h"

namespace kdx {

// Read modes of Camera::readfile.
constexpr int kReadFull = 0;
constexpr int kReadSettingsOnly = 1;

// The most of a settings file that is read; a real one is under 300 bytes.
constexpr std::size_t kSettingsFileLimit = 64 * 1024;

// The 56 lines of `cam`, each ended by one line feed.
std::string settingsText(const Camera& cam);

// Fills `cam` from the text of a settings file as Camera::readfile does once
// the file is read (mode 0 ends with editlabelnum = labelnum).
void readSettingsText(Camera& cam, const std::string& text, int mode);

}  // namespace kdx
