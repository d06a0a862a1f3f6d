#pragma once

#include <string>

namespace veltrana {

struct Run;

// FinishedWithErrors: the run went through every tile, but at least one tile's output failed.
enum class RunOutcome { Done, FinishedWithErrors, NotRunnable, Cancelled };

// The separator line around a generation.
inline constexpr const char* kSeparatorLine = "-------------------------------------";

// The body of an X-Plane generation: the run's preparation, then Method 1's stages over every
// tile (with a cancel check before each) or Method 2's polygon files and overlay DSFs, and the
// "Done in" message.
RunOutcome GenerateXPlane(Run& run);

// "Done in 0h:1m:5s. Place your images in "Custom Scenery\KSTF\textures"" for e whole seconds.
std::string DoneMessage(long long seconds, const std::string& scenery);

}  // namespace veltrana
