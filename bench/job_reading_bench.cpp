// Reading a job file of 200,000 keys: the whole read (INI text and reading rules) against the
// floor of splitting the same text into lines, both from memory.
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "base/number_text.h"
#include "job/ini_text.h"
#include "job/input_file.h"
#include "platform/file_ops.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Count(long long n) {
  return veltrana::FormatNumber(static_cast<double>(n), 1, 0);
}

// A saved job whose sections are padded with distinct extra keys (and a repeat of each real key,
// which must not win), `keys` keys in all.
std::string JobText(int keys) {
  veltrana::SceneryJob job;
  job.Scenery = "Bench";
  job.LonImages = "4";
  job.LatImages = "2";
  job.LonWest = "-88.6";
  job.LonEast = "-88.4";
  job.LatSouth = "33.6";
  job.LatNorth = "33.9";
  const std::vector<std::string> lines = veltrana::InputFileLines(job, {"/xp", "/dsftool", "/7za"});
  std::string text;
  int written = 0;
  for (const std::string& line : lines) {
    text += line + "\r\n";
    if (line.find(" = ") != std::string::npos) ++written;
  }
  const char* sections[] = {"[Paths]", "[Names]", "[Images]", "[LOD]", "[InitCoords]", "[Other]"};
  for (int i = 0; written < keys; ++i, ++written) {
    if (i % 10000 == 0) text += std::string(sections[(i / 10000) % 6]) + "\r\n";
    text += i % 1000 == 0 ? "Scenery = later\r\n"
                          : "Extra" + Count(i) + " = value " + Count(i) + "\r\n";
  }
  return text;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main() {
  constexpr int kKeys = 200000;
  const std::string text = JobText(kKeys);

  const auto floorStart = Clock::now();
  const std::size_t lineCount = veltrana::SplitLines(text).size();
  const double floor = Seconds(Clock::now() - floorStart);

  const auto readStart = Clock::now();
  const veltrana::IniText ini(text);
  veltrana::SceneryJob job;
  veltrana::ToolPaths paths;
  const std::vector<std::string> warnings = veltrana::ApplyInputText(ini, job, paths);
  const double read = Seconds(Clock::now() - readStart);

  // Keeps the work observable, and checks that the first Scenery key won.
  if (job.Scenery != "Bench" || !warnings.empty()) {
    std::cerr << "job_reading_bench: the job was not read as written\n";
    return 1;
  }
  std::cout << "Job text: " << Count(kKeys) << " keys, " << Count(static_cast<long long>(lineCount))
            << " lines, " << Count(static_cast<long long>(text.size())) << " bytes\n";
  std::cout << "Split into lines (floor): " << veltrana::FormatNumber(floor * 1000, 1, 1)
            << " ms\n";
  std::cout << "Read as a job: " << veltrana::FormatNumber(read * 1000, 1, 1) << " ms ("
            << veltrana::FormatNumber(floor > 0 ? read / floor : 0, 1, 1) << " x floor)\n";
  return 0;
}
