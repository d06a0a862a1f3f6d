#include "output/new_dsf_lines.h"

#include <cmath>
#include <cstring>

#include "dsflib/number_text.h"
#include "model/dsf_text.h"

namespace veltrana {
namespace {

// A batch goes to the converter's thread once it holds this many bytes or items; a few batches
// waiting at most keep the lines in flight to a few megabytes.
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
constexpr std::size_t kBatchItems = 16384;
constexpr std::size_t kBatchesWaiting = 4;

}  // namespace

NewDsfLines::NewDsfLines(dsflib::TextLineConverter& converter, const DsfText& text, bool background)
    : converter_(converter), text_(text), background_(background) {
  if (background_) thread_ = std::thread([this] { FeedLoop(); });
}

NewDsfLines::~NewDsfLines() {
  Stop();
}

void NewDsfLines::Stop() noexcept {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    closed_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void NewDsfLines::WriteLine(std::string_view line) {
  if (!background_) {
    converter_.Line(line);
    return;
  }
  Add(Kind::Line, line.data(), line.size());
}

void NewDsfLines::WriteRaw(std::string_view bytes) {
  if (!background_) {
    converter_.Lines(bytes);
    return;
  }
  // A long run of lines goes in pieces ending at a line end, so that no batch grows far past
  // its size.
  while (bytes.size() > kBatchBytes) {
    std::size_t cut = bytes.rfind('\n', kBatchBytes);
    cut = cut == std::string_view::npos ? bytes.find('\n', kBatchBytes) : cut;
    if (cut == std::string_view::npos) break;
    Add(Kind::Lines, bytes.data(), cut + 1);
    bytes.remove_prefix(cut + 1);
  }
  if (!bytes.empty()) Add(Kind::Lines, bytes.data(), bytes.size());
}

void NewDsfLines::Vertex(const VertexRecord& v) {
  double values[VertexFieldCount];
  bool numbers = true;
  for (int f = 0; f < VertexFieldCount && numbers; ++f) {
    switch (v.Form(f)) {
      case FieldForm::Computed:
        // Its text has nine decimals and reads back exactly as the value held; a value that is
        // not finite is written as a word that is not a number.
        values[f] = v.Raw(f);
        numbers = std::isfinite(values[f]);
        break;
      case FieldForm::SourceWord:
        // Only the elevation and the normals are ever source words.
        numbers = f >= kElevation && f <= kNormalZ &&
                  dsflib::ParseReal(Word(text_.Line(v.LineOf(f)), f + 2), values[f]);
        break;
      case FieldForm::Empty:
        numbers = false;
        break;
    }
  }
  if (numbers) {
    if (background_) {
      Add(Kind::Vertex, values, sizeof values);
    } else {
      converter_.PatchVertex(values, VertexFieldCount);
    }
    return;
  }
  line_.assign("PATCH_VERTEX ");
  AppendFields(line_, v, kLon, kT, text_);
  WriteLine(line_);
}

void NewDsfLines::Add(Kind kind, const void* data, std::size_t size) {
  filling_.items.push_back({kind, filling_.bytes.size(), size});
  filling_.bytes.append(static_cast<const char*>(data), size);
  if (filling_.bytes.size() >= kBatchBytes || filling_.items.size() >= kBatchItems) Send();
}

void NewDsfLines::Send() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return failed_ || queue_.size() < kBatchesWaiting; });
  // The copy stops at the converter's first refusal, as it would feeding it line by line.
  if (failed_) std::rethrow_exception(error_);
  if (filling_.items.empty()) return;
  queue_.push_back(std::move(filling_));
  lock.unlock();
  changed_.notify_all();
  filling_ = Batch();
  filling_.bytes.reserve(kBatchBytes + 4096);
}

void NewDsfLines::Finish() {
  if (!background_) return;
  Send();
  {
    std::unique_lock lock(mutex_);
    closed_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return fed_; });
  }
  thread_.join();
  if (failed_) std::rethrow_exception(error_);
}

void NewDsfLines::Feed(const Batch& batch) {
  for (const Item& item : batch.items) {
    const char* data = batch.bytes.data() + item.offset;
    switch (item.kind) {
      case Kind::Line:
        converter_.Line(std::string_view(data, item.size));
        break;
      case Kind::Lines:
        converter_.Lines(std::string_view(data, item.size));
        break;
      case Kind::Vertex: {
        double values[VertexFieldCount];
        std::memcpy(values, data, sizeof values);
        converter_.PatchVertex(values, VertexFieldCount);
        break;
      }
    }
  }
}

void NewDsfLines::FeedLoop() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queue_.empty() || closed_; });
    if (stopping_ || failed_ || queue_.empty()) break;
    Batch batch = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    changed_.notify_all();
    std::exception_ptr error;
    try {
      Feed(batch);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error) {
      error_ = error;
      failed_ = true;
    }
  }
  queue_.clear();
  fed_ = true;
  lock.unlock();
  changed_.notify_all();
}

}  // namespace veltrana
