#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dsflib/text_to_dsf.h"
#include "model/mesh_records.h"

namespace veltrana {

class DsfText;

// Where the new DSF's lines go when the program builds the DSF itself: straight to the
// converter, line by line, with no text written. A vertex whose every field is a number goes as
// its numbers (each as the converter reads its text); any other as its text, so that the
// converter meets it as it would in the text.
//
// With `background` set, the converter takes the lines on a thread of its own, in batches, in
// the order given, while the copy goes on making them; a line the converter refuses ends the copy
// at the next batch with the converter's own error, and Finish() waits for the rest. Without it,
// each line is converted before the call returns.
class NewDsfLines {
 public:
  NewDsfLines(dsflib::TextLineConverter& converter, const DsfText& text, bool background = false);
  // Stops the converter's thread; lines it has not taken are dropped.
  ~NewDsfLines();
  NewDsfLines(const NewDsfLines&) = delete;
  NewDsfLines& operator=(const NewDsfLines&) = delete;

  void WriteLine(std::string_view line);
  // Lines each ended by LF (a CR before it is dropped).
  void WriteRaw(std::string_view bytes);
  // A new patch's line, and a vertex of its as "PATCH_VERTEX" and its seven fields.
  void Line(std::string_view line) { WriteLine(line); }
  void Vertex(const VertexRecord& v);
  // Returns once the converter has taken every line; throws again what it threw.
  void Finish();

 private:
  enum class Kind : std::uint8_t { Line, Lines, Vertex };
  struct Item {
    Kind kind;
    std::size_t offset;
    std::size_t size;
  };
  struct Batch {
    std::string bytes;
    std::vector<Item> items;
  };

  void Add(Kind kind, const void* data, std::size_t size);
  void Send();
  void Feed(const Batch& batch);
  void FeedLoop() noexcept;
  void Stop() noexcept;

  dsflib::TextLineConverter& converter_;
  const DsfText& text_;
  std::string line_;
  const bool background_;
  Batch filling_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> queue_;
  bool closed_ = false;    // no more batches will come
  bool stopping_ = false;  // the thread drops what is left
  bool failed_ = false;    // the converter threw error_
  bool fed_ = false;       // the thread has fed everything and ended
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace veltrana
