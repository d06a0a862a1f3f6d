// Writes a synthetic DSF tile text: make-synthetic-tile [--raster] OUT.txt [cells per side]
// [extra lines] [west] [south]. With --raster the tile carries an elevation raster, written
// beside the text as OUT.txt.elevation.raw, where the converter's own text would name it.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "synthetic_tile.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool raster = false;
  if (!args.empty() && args[0] == "--raster") {
    raster = true;
    args.erase(args.begin());
  }
  // An option it does not know (such as --help) is never taken for the output's name.
  if (args.empty() || (args[0].size() > 1 && args[0][0] == '-')) {
    std::cerr << "usage: veltrana-synthetic-tile [--raster] OUT.txt [cells] [extra lines] [west] "
                 "[south]\n";
    return 2;
  }
  veltrana::SyntheticTileOptions options;
  if (args.size() > 1) options.cellsPerSide = std::atoi(args[1].c_str());
  if (args.size() > 2) options.extraLines = std::atoi(args[2].c_str());
  if (args.size() > 3) options.west = std::atoi(args[3].c_str());
  if (args.size() > 4) options.south = std::atoi(args[4].c_str());
  if (raster) {
    options.rasterFile = args[0] + ".elevation.raw";
    std::ofstream samples(options.rasterFile, std::ios::binary);
    veltrana::WriteSyntheticElevationRaster(samples, options);
    samples.close();
    if (!samples) {
      std::cerr << "cannot write " << options.rasterFile << '\n';
      return 1;
    }
  }
  std::ofstream out(args[0], std::ios::binary);
  const long long triangles = veltrana::WriteSyntheticTile(out, options);
  out.close();
  if (!out) {
    std::cerr << "cannot write " << args[0] << '\n';
    return 1;
  }
  std::cout << triangles << " terrain triangles\n";
  return 0;
}
