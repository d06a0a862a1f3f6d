#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltrana::dsflib {

// True when the bytes start with the 7z signature 37 7A BC AF 27 1C.
bool LooksLikeSevenZip(std::string_view bytes);

// The largest entry an archive may unpack to: 4 GiB, and at most 1000 times the archive's size.
std::uint64_t SevenZipEntryLimit(std::size_t archiveSize);

// The contents of the one DSF in a 7z archive held in memory (X-Plane's packed tiles hold one
// DSF). An entry is a DSF when its name ends in ".dsf" or its bytes start with "XPLNEDSF"; other
// entries (a readme) are passed over. Throws DsfError naming `archiveName` and libarchive's own
// reason when the archive cannot be decoded, holds no DSF or several (listed), or an entry claims
// or unpacks to more than SevenZipEntryLimit bytes; the check comes before any memory is taken.
std::string UnpackFirstFile(std::string_view archive, std::string_view archiveName = "7z archive");

// The first `count` bytes of the one DSF in the 7z archive at `archivePath` (all of it when it is
// shorter), found as UnpackFirstFile finds it. libarchive reads from the file only the parts it
// needs, and the DSF is unpacked no further than `count`. Throws DsfError naming the path as
// UnpackFirstFile does, and when the file cannot be read.
std::string UnpackFirstFileStart(const std::string& archivePath, std::size_t count);

}  // namespace veltrana::dsflib
