#include "dsflib/seven_zip.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "dsflib/dsf_error.h"

namespace veltrana::dsflib {
namespace {

constexpr std::uint64_t kMaxEntry = std::uint64_t{4} << 30;
constexpr std::uint64_t kMaxRatio = 1000;

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

std::uint64_t LittleEndian64(std::string_view bytes) {
  std::uint64_t value = 0;
  for (int k = 7; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[k]);
  return value;
}

// libarchive's 7z reader fails on a cut archive without any message, so we look at the start
// header ourselves: it says where the archive's header ends.
std::string OwnDiagnosis(std::string_view bytes, int status) {
  constexpr std::size_t kStartHeader = 32;
  if (bytes.size() < kStartHeader)
    return "it is cut short: " + std::to_string(bytes.size()) +
           " bytes, less than the 32-byte 7z start header";
  const std::uint64_t offset = LittleEndian64(bytes.substr(12, 8));
  const std::uint64_t size = LittleEndian64(bytes.substr(20, 8));
  if (offset > bytes.size() || size > bytes.size() || kStartHeader + offset + size > bytes.size())
    return "it is cut short: its start header announces " +
           std::to_string(kStartHeader + offset + size) + " bytes, it holds " +
           std::to_string(bytes.size());
  return std::string("it is damaged (libarchive stopped with ") +
         (status == ARCHIVE_FATAL ? "ARCHIVE_FATAL" : "status " + std::to_string(status)) +
         " and no message)";
}

// libarchive's own words; some failures set only an errno, a few nothing at all (empty then).
std::string LibarchiveWords(archive* a) {
  if (const char* text = archive_error_string(a); text != nullptr && *text != '\0') return text;
  if (const int code = archive_errno(a); code != 0) return std::strerror(code);
  return {};
}

// An archive held in memory, or read from a file as libarchive asks for its parts.
class Reader {
 public:
  Reader(std::string_view bytes, std::string_view name) : bytes_(bytes), name_(name) {
    Start();
    const int status = archive_read_open_memory(a_.get(), bytes.data(), bytes.size());
    if (status != ARCHIVE_OK) Fail("cannot be opened: " + Reason(a_.get(), status, bytes_));
  }
  explicit Reader(const std::string& path) : name_(path), fromFile_(true) {
    Start();
    const int status = archive_read_open_filename(a_.get(), path.c_str(), 1 << 16);
    if (status != ARCHIVE_OK) Fail("cannot be opened: " + Reason(a_.get(), status, bytes_));
  }

  // The next entry, or nullptr at the end of the archive.
  archive_entry* Next() {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a_.get(), &entry);
    if (status == ARCHIVE_EOF) return nullptr;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
      Fail("cannot be read: " + Reason(a_.get(), status, bytes_));
    return entry;
  }

  // Up to `limit` + 1 bytes of the current entry, so that the caller sees an overrun.
  std::string Read(std::size_t want, std::uint64_t limit, const std::string& entryName,
                   std::size_t reserve = 0) {
    std::string out;
    out.reserve(reserve);
    char buffer[1 << 16];
    while (out.size() < want) {
      const std::size_t ask = std::min(sizeof buffer, want - out.size());
      const la_ssize_t n = archive_read_data(a_.get(), buffer, ask);
      if (n < 0)
        Fail("cannot be unpacked at " + entryName + ": " +
             Reason(a_.get(), static_cast<int>(n), bytes_));
      if (n == 0) break;
      if (out.size() + static_cast<std::size_t>(n) > limit)
        Fail("entry " + entryName + " unpacks to more than " + std::to_string(limit) +
             " bytes, the most this archive may hold");
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw DsfError(name_ + ": 7z archive " + what);
  }

 private:
  void Start() {
    a_.reset(archive_read_new());
    if (!a_) Fail("cannot be read: out of memory");
    archive_read_support_format_7zip(a_.get());
  }

  // libarchive's own words, else, for an archive in memory, what its start header tells.
  std::string Reason(archive* a, int status, std::string_view bytes) const {
    if (std::string words = LibarchiveWords(a); !words.empty()) return words;
    if (fromFile_)
      return "it is damaged (libarchive stopped with status " + std::to_string(status) +
             " and no message)";
    return OwnDiagnosis(bytes, status);
  }

  std::string_view bytes_;
  std::string name_;
  bool fromFile_ = false;
  ArchivePtr a_;
};

bool NamesDsf(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".dsf";
}

std::string EntryName(archive_entry* entry, std::size_t index) {
  const char* name = archive_entry_pathname(entry);
  return name != nullptr && *name != '\0' ? name : "entry " + std::to_string(index + 1);
}

struct DsfEntry {
  std::size_t index = 0;
  std::string name;
  std::uint64_t size = 0;  // as the archive claims it; 0 when it does not say
};

// Finds the DSF among the entries by name or by its first bytes, refusing any entry that claims
// more than the limit before a byte of it is unpacked.
DsfEntry FindDsf(Reader& reader, std::uint64_t archiveSize) {
  const std::uint64_t limit = SevenZipEntryLimit(archiveSize);
  std::vector<DsfEntry> found;
  std::size_t index = 0;
  for (archive_entry* entry = reader.Next(); entry != nullptr; entry = reader.Next(), ++index) {
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const std::string name = EntryName(entry, index);
    const bool sized = archive_entry_size_is_set(entry) != 0;
    const std::uint64_t size =
        sized ? static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry))) : 0;
    if (size > limit)
      reader.Fail("entry " + name + " claims " + std::to_string(size) + " bytes, more than " +
                  std::to_string(limit) + ", the most an archive of " +
                  std::to_string(archiveSize) + " bytes may hold");
    if (NamesDsf(name) || reader.Read(8, limit, name) == "XPLNEDSF")
      found.push_back({index, name, size});
  }
  if (found.empty()) reader.Fail("holds no DSF (no entry named *.dsf or starting XPLNEDSF)");
  if (found.size() > 1) {
    std::string list;
    for (const DsfEntry& e : found) list += (list.empty() ? "" : ", ") + e.name;
    reader.Fail("holds " + std::to_string(found.size()) + " DSFs, expected one: " + list);
  }
  return found[0];
}

// Moves a fresh reader to the entry FindDsf found.
void MoveTo(Reader& reader, const DsfEntry& dsf) {
  for (std::size_t index = 0; index <= dsf.index; ++index) {
    if (reader.Next() == nullptr)
      reader.Fail("ended before " + dsf.name + " on the second reading");
  }
}

}  // namespace

bool LooksLikeSevenZip(std::string_view bytes) {
  return bytes.size() >= 6 && bytes.substr(0, 6) == std::string_view("7z\xBC\xAF\x27\x1C", 6);
}

std::uint64_t SevenZipEntryLimit(std::size_t archiveSize) {
  return std::min<std::uint64_t>(kMaxEntry, kMaxRatio * archiveSize);
}

std::string UnpackFirstFile(std::string_view archiveBytes, std::string_view archiveName) {
  const std::uint64_t limit = SevenZipEntryLimit(archiveBytes.size());
  DsfEntry dsf;
  {
    Reader reader(archiveBytes, archiveName);
    dsf = FindDsf(reader, archiveBytes.size());
  }
  Reader reader(archiveBytes, archiveName);
  MoveTo(reader, dsf);
  // A claimed size that holds is read in one allocation; a missing or wrong one still stops at the
  // limit.
  const auto claimed = static_cast<std::size_t>(dsf.size);
  return reader.Read(dsf.size > 0 ? claimed + 1 : static_cast<std::size_t>(limit) + 1, limit,
                     dsf.name, claimed);
}

std::string UnpackFirstFileStart(const std::string& archivePath, std::size_t count) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(archivePath, error);
  if (error) throw DsfError(archivePath + ": 7z archive cannot be read: " + error.message());
  const std::uint64_t limit = SevenZipEntryLimit(static_cast<std::size_t>(size));
  DsfEntry dsf;
  {
    Reader reader(archivePath);
    dsf = FindDsf(reader, size);
  }
  Reader reader(archivePath);
  MoveTo(reader, dsf);
  return reader.Read(count, limit, dsf.name);
}

}  // namespace veltrana::dsflib
