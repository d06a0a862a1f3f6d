#pragma once

#include <string>
#include <string_view>

namespace veltrana::dsflib {

// True when the bytes start with the 7z signature 37 7A BC AF 27 1C.
bool LooksLikeSevenZip(std::string_view bytes);

// The contents of the first file in a 7z archive held in memory (X-Plane's packed tiles hold one
// DSF). Throws DsfError when the archive cannot be decoded or holds no file.
std::string UnpackFirstFile(std::string_view archive);

}  // namespace veltrana::dsflib
