#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veltrana {

// The path a link leads to once every link at its end is followed (a relative link from the
// link's own folder); the path itself when it is no link. The end need not exist. Throws IoError
// for a chain of more than 40 links.
std::string FollowLinks(const std::string& path);

// What a file-system entry of this type is, for messages: "a folder", "a FIFO (named pipe)".
std::string FileTypeText(std::filesystem::file_type type);

// What the entry is when it is there but is not a regular file (links followed): "a folder",
// "a FIFO (named pipe)", "a character device", ...; nothing for a regular file or no entry.
std::optional<std::string> NonRegularEntryKind(const std::string& path);

// The bytes of a regular file (also through a link). Anything else is refused without a byte
// being read, and the open never waits (a FIFO without a writer would). Throws IoError.
std::string ReadRegularFileOnly(const std::string& path);

// Replaces the regular file `path` (no link) by `text` only when it still holds `expected`: the
// text goes to a new temporary file beside it with its mode (and its owner where that is
// allowed), the file is read again and compared, and only then is the temporary file renamed
// over it, so a reader never finds it half-written. False, with the file left as it is, when it
// holds something else by then. Throws IoError when it cannot be written.
bool ReplaceFileIfUnchanged(const std::string& path, std::string_view expected,
                            std::string_view text);

// Writes a file a user named as an output. A new or regular file gets a temporary file beside it
// that is renamed into place (a regular file keeps its mode). A device or FIFO is written in place
// and never replaced: a FIFO that nobody reads is refused rather than waited for. A link is
// followed and its target written in the same way, the link itself left as it is. A folder is
// refused. Throws IoError naming `path`.
void WriteOutputFile(const std::string& path, std::string_view bytes);

}  // namespace veltrana
