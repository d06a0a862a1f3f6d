// A stand-in for the DSF converter's command line. Its "DSF" is the 8 bytes "XPLNEDSF" followed
// by the text, so conversions in both directions are exact copies. Setting the environment
// variable VELTRANA_STANDIN_FAIL makes every conversion fail without writing anything;
// VELTRANA_STANDIN_DELAY_MS makes each conversion take that long.
#include <chrono>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: veltrana-standin-dsftool -dsf2text|-text2dsf IN OUT\n";
    return 2;
  }
  const std::string mode = argv[1];
  if (std::getenv("VELTRANA_STANDIN_FAIL") != nullptr) {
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
  if (mode == "-dsf2text" || mode == "--dsf2text") {
    if (input.compare(0, kMagic.size(), kMagic) != 0) {
      std::cerr << "stand-in converter: " << argv[2] << " is not a DSF\n";
      return 1;
    }
    return WriteAll(argv[3], std::string_view(input).substr(kMagic.size())) ? 0 : 1;
  }
  if (mode == "-text2dsf" || mode == "--text2dsf") {
    return WriteAll(argv[3], std::string(kMagic) + input) ? 0 : 1;
  }
  std::cerr << "stand-in converter: unknown mode " << mode << '\n';
  return 2;
}
