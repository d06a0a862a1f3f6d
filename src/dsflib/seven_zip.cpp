#include "dsflib/seven_zip.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "dsflib/dsf_error.h"

namespace veltrana::dsflib {
namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

std::string Reason(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unknown error";
}

}  // namespace

bool LooksLikeSevenZip(std::string_view bytes) {
  return bytes.size() >= 6 && bytes.substr(0, 6) == std::string_view("7z\xBC\xAF\x27\x1C", 6);
}

std::string UnpackFirstFile(std::string_view archiveBytes) {
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  if (!a) throw DsfError("7z archive: out of memory");
  archive_read_support_format_7zip(a.get());
  if (archive_read_open_memory(a.get(), archiveBytes.data(), archiveBytes.size()) != ARCHIVE_OK)
    throw DsfError("7z archive cannot be opened: " + Reason(a.get()));
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) throw DsfError("7z archive holds no file");
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
      throw DsfError("7z archive cannot be read: " + Reason(a.get()));
    if (archive_entry_filetype(entry) == AE_IFREG) break;
  }
  std::string out;
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0)
    out.reserve(static_cast<std::size_t>(archive_entry_size(entry)));
  char buffer[1 << 16];
  for (;;) {
    const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
    if (n < 0) throw DsfError("7z archive cannot be unpacked: " + Reason(a.get()));
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace veltrana::dsflib
