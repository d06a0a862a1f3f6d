#include "imagery/image_import.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/errors.h"
#include "base/geo_math.h"
#include "base/number_text.h"
#include "base/parallel.h"
#include "imagery/image_warp.h"
#include "imagery/import_area.h"
#include "imagery/texture_files.h"
#include "model/run.h"
#include "output/package_manifest.h"
#include "output/scenery_folders.h"
#include "output/terrain_files.h"
#include "planning/prepare_run.h"
#include "platform/file_ops.h"

namespace veltrana {
namespace {

// Textures whose pixels are this many times finer than the finest source's are only blurred
// copies of it: worth a warning.
constexpr double kUpsamplingWarning = 4.0;

bool Blank(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}

std::string Metres(double value) {
  return FormatNumber(value, 1, 3) + " m";
}

std::vector<SourceInfo> DescribeAll(const std::vector<std::string>& paths) {
  std::vector<SourceInfo> sources;
  for (const std::string& path : paths) sources.push_back(DescribeSource(path));
  return sources;
}

void SetArea(SceneryJob& job, const Rect& r) {
  job.LonWest = FormatNumber(r.west, 1, 9);
  job.LonEast = FormatNumber(r.east, 1, 9);
  job.LatSouth = FormatNumber(r.south, 1, 9);
  job.LatNorth = FormatNumber(r.north, 1, 9);
  job.CoordsType = CoordinatesBasis::EntireArea;
}

bool AreaEmpty(const SceneryJob& job) {
  return Blank(job.LonWest) && Blank(job.LonEast) && Blank(job.LatSouth) && Blank(job.LatNorth);
}

// Coordinates of the south-western image become those of the whole area, which the input file
// then keeps ("EA"); that needs both image counts.
void ToEntireArea(SceneryJob& job) {
  if (job.CoordsType != CoordinatesBasis::SouthWesternImage || AreaEmpty(job)) {
    job.CoordsType = CoordinatesBasis::EntireArea;
    return;
  }
  const int lon = IntegerOrZero(job.LonImages);
  const int lat = IntegerOrZero(job.LatImages);
  if (lon <= 0 || lat <= 0) {
    throw ImportError(
        "With the coordinates of the south-western image, both image counts "
        "must be given; or give the coordinates of the entire area.");
  }
  const ImageGrid g = ComputeImageGrid(
      job.CoordsType, job.ImageryLatitude, ParseNumber(job.LonWest), ParseNumber(job.LonEast),
      ParseNumber(job.LatSouth), ParseNumber(job.LatNorth), lon, lat);
  SetArea(job, g.Area());
}

// Fills an empty area from the sources; true when the user gave it.
bool FillArea(SceneryJob& job, const std::vector<SourceInfo>& day, bool outerBounds,
              Reporter& report) {
  if (!AreaEmpty(job)) return true;
  const Rect area = outerBounds ? OuterBounds(day) : CoveredRect(day);
  SetArea(job, area);
  report.Log(std::string(outerBounds ? "Area from the sources' outer bounds: "
                                     : "Area the sources cover completely: ") +
                 AreaText(area),
             false);
  return false;
}

// Fills empty image counts so that the images' pixels come closest to the finest source's.
void FillCounts(SceneryJob& job, const std::vector<SourceInfo>& day, Reporter& report) {
  if (!Blank(job.LonImages) && !Blank(job.LatImages)) return;
  const ParsedNumber w = ParseNumberStatus(job.LonWest);
  const ParsedNumber e = ParseNumberStatus(job.LonEast);
  const ParsedNumber s = ParseNumberStatus(job.LatSouth);
  const ParsedNumber n = ParseNumberStatus(job.LatNorth);
  if (w.status != 0 || e.status != 0 || s.status != 0 || n.status != 0) return;  // validation
  const SourceInfo& finest = FinestSource(day);
  const int size = IntegerOrZero(ImageSizeText(job));
  const DegreeLengths metres = DegreeLengthsAt((s.value + n.value) / 2);
  const double width = std::abs(e.value - w.value) * metres.lon;
  const double height = std::abs(n.value - s.value) * metres.lat;
  if (Blank(job.LonImages)) {
    job.LonImages = FormatNumber(ChooseImageCount(width, size, finest.resolution), 1, 0);
  }
  if (Blank(job.LatImages)) {
    job.LatImages = FormatNumber(ChooseImageCount(height, size, finest.resolution), 1, 0);
  }
  const int lon = std::max(1, IntegerOrZero(job.LonImages));
  const int lat = std::max(1, IntegerOrZero(job.LatImages));
  report.Log("Image counts: " + job.LonImages + " x " + job.LatImages + " images of " +
                 FormatNumber(size, 1, 0) + " pixels give " + Metres(width / lon / size) + " x " +
                 Metres(height / lat / size) +
                 " a pixel, closest to the finest source resolution of " +
                 Metres(finest.resolution) + " (" + finest.path + ")",
             false);
}

ImageGrid BuildGrid(const SceneryJob& job) {
  ImageGrid g = ComputeImageGrid(job.CoordsType, job.ImageryLatitude, ParseNumber(job.LonWest),
                                 ParseNumber(job.LonEast), ParseNumber(job.LatSouth),
                                 ParseNumber(job.LatNorth), IntegerOrZero(job.LonImages),
                                 IntegerOrZero(job.LatImages));
  g.XImageStart = StrictInteger(job.XImageStart);
  g.YImageStart = StrictInteger(job.YImageStart);
  return g;
}

// What a run's preparation refuses in the grid of a valid job: image counts that are not whole,
// and an area off the globe, which has no tiles (a geographic source may reach beyond ±90°).
std::optional<ValidationProblem> GridProblem(const SceneryJob& job, bool userArea) {
  if (IntegerOrZero(job.LonImages) <= 0 || IntegerOrZero(job.LatImages) <= 0) {
    return ValidationProblem{kImageCountNotWholeMessage, {}};
  }
  const Rect a = BuildGrid(job).Area();
  if (std::fabs(a.west) <= 180 && std::fabs(a.east) <= 180 && std::fabs(a.south) <= 90 &&
      std::fabs(a.north) <= 90) {
    return std::nullopt;
  }
  ValidationProblem problem{"Your scenery area (" + AreaText(a) +
                                ") reaches beyond the globe: longitudes must lie within -180 and "
                                "180, latitudes within -90 and 90.  Please correct the "
                                "coordinates and try again.",
                            {}};
  if (!userArea) {
    problem.details.push_back(
        "The area was taken from the image sources, which reach beyond the globe: give the area "
        "in the input file.");
  }
  return problem;
}

void WarnUpsampling(const ImportPlan& plan, int size, Reporter& report) {
  const Rect a = plan.grid.Area();
  const DegreeLengths metres = DegreeLengthsAt((a.south + a.north) / 2);
  const double across = (a.east - a.west) * metres.lon / plan.grid.LonImages / size;
  const double up = (a.north - a.south) * metres.lat / plan.grid.LatImages / size;
  const double finest = FinestSource(plan.day).resolution;
  const double texture = std::min(across, up);
  if (texture * kUpsamplingWarning >= finest) return;
  report.Log("Warning: the textures' pixels (" + Metres(texture) +
                 ") are more than 4 times "
                 "finer than the finest source's (" +
                 Metres(finest) +
                 "): the textures will be blurred enlargements. Fewer images or a smaller image "
                 "size would do as well.",
             true);
}

void ListTextures(ImportPlan& plan, const RunFlags& flags) {
  const std::atomic<bool> noCancel{false};
  struct NoReport : Reporter {
    void Log(const std::string&, bool) override {}
    void ResetProgress(int, int, int) override {}
    void StepProgress() override {}
  } quiet;
  Run run(plan.job, ToolPaths{}, flags, noCancel, quiet);
  run.grid = plan.grid;
  const ImageGrid& g = plan.grid;
  for (int night = 0; night <= (plan.night.empty() ? 0 : 1); ++night) {
    const std::string prefix = night != 0 ? "LIT_" : "";
    if (flags.SingleImageDebugMode) {
      plan.textures.push_back({prefix + ImageFileName(run, 0, 0), g.Area(), night != 0});
      continue;
    }
    for (int r = 0; r < g.LatImages; ++r) {
      for (int c = 0; c < g.LonImages; ++c) {
        plan.textures.push_back(
            {prefix + ImageFileName(run, c, r), ImageBounds(g, c, r), night != 0});
      }
    }
  }
}

void CheckCoverage(const ImportPlan& plan, const ImportOptions& options, bool userArea) {
  const Rect area = plan.grid.Area();
  for (const std::vector<SourceInfo>* set : {&plan.day, &plan.night}) {
    if (set->empty()) continue;
    CheckAreaOverlapped(*set, area);
    // The area chosen from the day sources is covered by them; the night ones are checked too.
    if (!options.outerBounds && (userArea || set == &plan.night)) CheckAreaCovered(*set, area);
  }
}

std::vector<const SourceInfo*> Pointers(const std::vector<SourceInfo>& sources) {
  std::vector<const SourceInfo*> out;
  for (const SourceInfo& s : sources) out.push_back(&s);
  return out;
}

// Warps one texture into `folder`; false when a cancel request stopped the warp.
bool WriteTexture(const ImportPlan::Texture& texture, const std::string& folder, int size,
                  bool png, TextureWarper& warper, const std::atomic<bool>& cancel) {
  const std::optional<RgbaImage> image = warper.Warp(texture.bounds, size, size, cancel);
  if (!image) return false;
  PendingFile file(JoinPath({folder, texture.name}));
  if (png) {
    WritePng(*image, file.TemporaryPath());
  } else {
    file.Write(EncodeDds(*image));
  }
  file.Commit();
  return true;
}

// Warps every texture into `folder`; false when a cancel request ended it.
bool WriteAllTextures(const ImportPlan& plan, const std::string& folder, const RunFlags& flags,
                      const std::atomic<bool>& cancel, Reporter& report) {
  const int count = static_cast<int>(plan.textures.size());
  const int workers = std::clamp(flags.Workers, 1, std::max(count, 1));
  const int size = IntegerOrZero(ImageSizeText(plan.job));
  const bool png = flags.SingleImageDebugMode || ImageTypeText(plan.job) == "PNG";
  report.Log("Writing " + FormatNumber(count, 1, 0) + " textures to " + plan.texturesFolder + " (" +
                 FormatNumber(workers, 1, 0) + " at a time)",
             true);
  report.ResetProgress(0, count, 1);
  ProgressTicker ticker(report, workers, count, count);
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  RunWorkers(workers, [&](int w, int) {
    // Each worker keeps its own source handles and transformers from texture to texture.
    TextureWarper day(Pointers(plan.day));
    TextureWarper night(Pointers(plan.night));
    long long done = 0;
    while (!cancel && !failed) {
      const int k = next++;
      if (k >= count) break;
      try {
        const ImportPlan::Texture& texture = plan.textures[static_cast<std::size_t>(k)];
        if (!WriteTexture(texture, folder, size, png, texture.night ? night : day, cancel)) {
          break;
        }
      } catch (...) {
        failed = true;  // the others stop after their current texture
        throw;
      }
      ticker.Done(w, ++done);
    }
  });
  if (cancel) return false;
  ticker.Finish();
  return true;
}

// Moves every staged texture over its final name.
void PlaceTextures(const ImportPlan& plan, const std::string& stagedFolder) {
  if (!CreateFolderOneLevel(plan.texturesFolder)) {
    throw IoError("Cannot create the textures folder " + plan.texturesFolder);
  }
  for (const ImportPlan::Texture& texture : plan.textures) {
    const std::string from = JoinPath({stagedFolder, texture.name});
    const std::string to = JoinPath({plan.texturesFolder, texture.name});
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec)
      throw IoError("Cannot move \"" + from + "\" into place as \"" + to + "\": " + ec.message());
  }
}

}  // namespace

ImportPlan PlanImport(const SceneryJob& job, const ToolPaths& paths, const ImportOptions& options,
                      const RunFlags& flags, Reporter& report) {
  GdalSession gdal;
  if (options.sources.empty()) throw ImportError("No image sources were given.");
  ImportPlan plan;
  plan.job = job;
  plan.day = DescribeAll(options.sources);
  plan.night = DescribeAll(options.litSources);
  report.Log("Image sources read: " + FormatNumber(double(plan.day.size()), 1, 0) + " day, " +
                 FormatNumber(double(plan.night.size()), 1, 0) + " night",
             false);
  if (!plan.night.empty()) plan.job.LITtextures = true;
  ToEntireArea(plan.job);
  const bool userArea = FillArea(plan.job, plan.day, options.outerBounds, report);
  FillCounts(plan.job, plan.day, report);
  plan.paths = paths;
  plan.problem = ValidateJob(plan.job, paths);
  if (!plan.problem) plan.problem = GridProblem(plan.job, userArea);
  if (plan.problem) return plan;
  plan.grid = BuildGrid(plan.job);
  CheckCoverage(plan, options, userArea);
  WarnUpsampling(plan, IntegerOrZero(ImageSizeText(plan.job)), report);
  const std::atomic<bool> noCancel{false};
  Run run(plan.job, paths, flags, noCancel, report);
  plan.texturesFolder = JoinPath({SceneryFolder(run), "textures"});
  ListTextures(plan, flags);
  return plan;
}

RunOutcome WriteTextures(const ImportPlan& plan, const RunFlags& flags,
                         const std::atomic<bool>& cancel, Reporter& report,
                         const std::function<void()>& placed) {
  GdalSession gdal;
  Run run(plan.job, plan.paths, flags, cancel, report);
  const std::string packageFolder = SceneryFolder(run);
  const bool newPackage = !FolderExists(packageFolder);
  PackageSession package;
  if (!package.Open(run)) return RunOutcome::NotRunnable;
  // Nothing of a failed or cancelled import stays: not even the package folder it made.
  const auto abandon = [&] {
    package.Abandon(run);
    std::error_code ec;
    if (newPackage) std::filesystem::remove(packageFolder, ec);  // only when empty
  };
  bool moving = false;
  try {
    if (run.StagingFolder.empty()) {
      throw IoError("Cannot create the scenery package folder " + packageFolder);
    }
    const std::string staged = StagedPath(run, plan.texturesFolder);
    if (!CreateFolderOneLevel(staged)) throw IoError("Cannot create the staging folder " + staged);
    // The last check: once the textures start to move, the import completes.
    if (!WriteAllTextures(plan, staged, flags, cancel, report) || cancel) {
      abandon();
      report.Log("The textures in " + plan.texturesFolder + " are left as they were.", false);
      return RunOutcome::Cancelled;
    }
    moving = true;
    PlaceTextures(plan, staged);
    report.Log("Textures written: " + FormatNumber(double(plan.textures.size()), 1, 0), true);
    if (placed) placed();
    package.Close(run);
  } catch (...) {
    abandon();
    report.Log(moving ? "The textures in " + plan.texturesFolder +
                            " were being moved into place: some may be new, the others are as "
                            "they were."
                      : "The textures in " + plan.texturesFolder + " are left as they were.",
               false);
    throw;
  }
  return RunOutcome::Done;
}

}  // namespace veltrana
