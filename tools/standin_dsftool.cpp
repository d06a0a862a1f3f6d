// A stand-in for the DSF converter's command line, for tests. Text to DSF writes a real DSF (built
// with the project's DSF library), so that the checks a run makes on its new DSFs pass. DSF to
// text accepts a real DSF, and also the stand-in's own source form: the 8 bytes "XPLNEDSF"
// followed by the text, which is copied out unchanged, with the file IN.elevation.raw beside it,
// when there is one, as the text's elevation raster.
//
// Environment variables make it misbehave; each takes "all" or one mode ("-dsf2text",
// "-text2dsf"), and any other value means all modes:
//   VELTRANA_STANDIN_FAIL      exit with status 3 without writing anything;
//   VELTRANA_STANDIN_CRASH     write the first half of the output, then abort (a crash);
//   VELTRANA_STANDIN_CUT=P:M   write only the first P percent of the output and exit 0 (mode M,
//                              all modes without ":M").
// VELTRANA_STANDIN_DELAY_MS makes each conversion take that long.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "dsflib/dsf_error.h"
#include "dsflib/dsf_reader.h"
#include "dsflib/dsf_to_text.h"
#include "dsflib/dsf_writer.h"
#include "dsflib/text_to_dsf.h"

namespace {

constexpr std::string_view kMagic = "XPLNEDSF";

bool ReadAll(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteAll(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// True when the variable is set for this mode.
bool Asked(const char* variable, const std::string& mode) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return false;
  const std::string v = value;
  return (v != "-dsf2text" && v != "-text2dsf") || v == mode;
}

// A real DSF: the magic followed by version 1.
bool IsRealDsf(std::string_view bytes) {
  return bytes.size() >= 12 && bytes.substr(0, 8) == kMagic && bytes[8] == 1 && bytes[9] == 0 &&
         bytes[10] == 0 && bytes[11] == 0;
}

// Writes the output as asked: whole, or cut short, or half of it before a crash.
int Emit(const std::string& path, const std::string& mode, std::string_view bytes) {
  if (Asked("VELTRANA_STANDIN_CRASH", mode)) {
    WriteAll(path, bytes.substr(0, bytes.size() / 2));
    std::abort();
  }
  if (const char* cut = std::getenv("VELTRANA_STANDIN_CUT")) {
    const std::string value = cut;
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos || value.substr(colon + 1) == mode) {
      const long percent = std::atol(value.substr(0, colon).c_str());
      bytes = bytes.substr(0, bytes.size() * static_cast<std::size_t>(percent) / 100);
    }
  }
  return WriteAll(path, bytes) ? 0 : 1;
}

int DsfToText(const std::string& in, const std::string& out, const std::string& input) {
  if (!IsRealDsf(input)) {
    if (input.compare(0, kMagic.size(), kMagic) != 0) {
      std::cerr << "stand-in converter: " << in << " is not a DSF\n";
      return 1;
    }
    // The elevation raster that a real DSF carries inside comes beside the stand-in's file.
    std::string raster;
    if (ReadAll(in + ".elevation.raw", raster)) WriteAll(out + ".elevation.raw", raster);
    return Emit(out, "-dsf2text", std::string_view(input).substr(kMagic.size()));
  }
  std::string text = veltrana::dsflib::DsfTextBanner("stand-in");
  veltrana::dsflib::DsfTextOptions options;
  options.fileLabel = in;
  options.rasterBase = out;
  veltrana::dsflib::WriteDsfText(
      veltrana::dsflib::ReadDsf(input), options, [&](std::string_view piece) { text += piece; },
      [](const std::string& name, std::string_view samples) { WriteAll(name, samples); });
  return Emit(out, "-dsf2text", text);
}

int TextToDsf(const std::string& out, const std::string& input) {
  const auto dsf = veltrana::dsflib::TextToDsf(input, [](const std::string& path) {
    std::string bytes;
    if (!ReadAll(path, bytes)) throw veltrana::dsflib::DsfError("cannot read " + path);
    return bytes;
  });
  return Emit(out, "-text2dsf", veltrana::dsflib::WriteDsf(dsf));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: veltrana-standin-dsftool -dsf2text|-text2dsf IN OUT\n";
    return 2;
  }
  std::string mode = argv[1];
  if (mode.starts_with("--")) mode.erase(0, 1);
  if (mode != "-dsf2text" && mode != "-text2dsf") {
    std::cerr << "stand-in converter: unknown mode " << mode << '\n';
    return 2;
  }
  if (Asked("VELTRANA_STANDIN_FAIL", mode)) {
    std::cerr << "stand-in converter: failing on request\n";
    return 3;
  }
  if (const char* delay = std::getenv("VELTRANA_STANDIN_DELAY_MS")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
  }
  std::string input;
  if (!ReadAll(argv[2], input)) {
    std::cerr << "stand-in converter: cannot read " << argv[2] << '\n';
    return 1;
  }
  try {
    return mode == "-dsf2text" ? DsfToText(argv[2], argv[3], input) : TextToDsf(argv[3], input);
  } catch (const std::exception& e) {
    std::cerr << "stand-in converter: " << argv[2] << ": " << e.what() << '\n';
    return 1;
  }
}
