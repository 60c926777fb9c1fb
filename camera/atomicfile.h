// Whole-file reads and writes that a power cut or a killed process cannot
// leave half done.
#pragma once

#include <cstddef>
#include <string>

namespace kdx {

// Replaces `path` with `bytes`: a temporary file beside it is written whole
// and synced, renamed over the target, and the folder is synced so that the
// rename survives a power cut. A failed write removes its temporary file and
// leaves the old file whole. Bytes equal to the file on disk are not written
// again (the SD card wears with every write). Only a regular file or a link
// is replaced: a link by a regular file, whatever it points at, and the file
// it pointed at is left alone; a folder, pipe or device at the path is
// refused as "not a regular file". False, with a reason such as "Permission denied" in
// `error`, when the file could not be written.
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string* error = nullptr);

// Reads at most `limit` bytes of a regular file into `bytes`. Anything else
// (a folder, a device, a pipe) is refused with "not a regular file" and is
// never read, so a stray path cannot block the panel. False, with the reason
// in `error`, when the file could not be opened or read.
bool readFileCapped(const std::string& path, std::size_t limit, std::string& bytes, std::string* error = nullptr);

}  // namespace kdx
