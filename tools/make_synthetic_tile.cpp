// Writes a synthetic DSF tile text: make-synthetic-tile OUT.txt [cells per side] [extra lines]
// [west] [south].
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "synthetic_tile.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: veltrana-synthetic-tile OUT.txt [cells] [extra lines] [west] [south]\n";
    return 2;
  }
  veltrana::SyntheticTileOptions options;
  if (argc > 2) options.cellsPerSide = std::atoi(argv[2]);
  if (argc > 3) options.extraLines = std::atoi(argv[3]);
  if (argc > 4) options.west = std::atoi(argv[4]);
  if (argc > 5) options.south = std::atoi(argv[5]);
  std::ofstream out(argv[1], std::ios::binary);
  const long long triangles = veltrana::WriteSyntheticTile(out, options);
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[1] << '\n';
    return 1;
  }
  std::cout << triangles << " terrain triangles\n";
  return 0;
}
