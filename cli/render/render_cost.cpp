#include "render_cost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "fixed_point.h"
#include "numbers.h"
#include "param_table.h"

namespace cli {
namespace {

// The module's samples per full-resolution unit of ray at full resolution;
// at lower resolutions both the ray in layer pixels and the density shrink,
// so per layer pixel they stay these.
constexpr double kDensityHigh = 0.71, kDensityHighHalo = 1.0, kDensityDraft = 0.33;
// The ray's length per unit of Ray Length and of distance to the Center.
constexpr double kRayPerLength = 0.005;

// Cells a side of the grid the distances are summed over.
constexpr int kCells = 64;

// Measured on 25 December 2026, 19:25 UTC, on 15 cores shared with other
// builds (load 19 to 20), with the 1080p example at Ray Length 120 and
// Center 0,0: at --extent full (16.2 billion samples, many of them outside
// the layer) 84 M samples a second on one thread and 1.16 G on 15; at layer
// extent (1.04 billion) 170 M and 1.7 G. The rate below lies between, on the
// side of the slower, large renders.
constexpr double kSamplesPerSecondOneThread = 1.0e8;
constexpr double kThreadExponent = 0.9;

// Frames that cost more than this many times their layer's are noted.
constexpr double kNotedRatio = 10.0;

std::string Size(const PF_LRect& rect) {
  return std::to_string(std::int64_t{rect.right} - rect.left) + "x" +
         std::to_string(std::int64_t{rect.bottom} - rect.top);
}

// "under a second", "about 12 s", "about 4 min", "about 2.5 h": a rough figure for a rough
// estimate.
std::string Duration(double seconds) {
  char text[32];
  if (seconds < 1.0) return "under a second";
  if (seconds < 90.0) {
    std::snprintf(text, sizeof text, "about %.0f s", seconds);
  } else if (seconds < 5400.0) {
    std::snprintf(text, sizeof text, "about %.0f min", seconds / 60.0);
  } else {
    std::snprintf(text, sizeof text, "about %.1f h", seconds / 3600.0);
  }
  return text;
}

// "16 billion", "420 million".
std::string Count(double samples) {
  char text[32];
  if (samples >= 1e9) {
    std::snprintf(text, sizeof text, "%.0f billion", samples / 1e9);
  } else {
    std::snprintf(text, sizeof text, "%.0f million", samples / 1e6);
  }
  return text;
}

}  // namespace

RaySettings RaysOf(sim::Host& host, PF_Quality quality) {
  const PF_PointDef& center = host.Param(ToHost(ParamIndex::Center)).u.td;
  const bool halo = host.Param(ToHost(ParamIndex::HaloAlpha)).u.bd.value != 0;
  RaySettings rays;
  rays.centerX = FromFixed(center.x_value);
  rays.centerY = FromFixed(center.y_value);
  rays.rayLength = FromFixed(host.Param(ToHost(ParamIndex::RayLength)).u.fd.value);
  rays.density = quality != PF_Quality_HI ? kDensityDraft : halo ? kDensityHighHalo : kDensityHigh;
  return rays;
}

double EstimatedSamples(const PF_LRect& area, const RaySettings& rays) {
  const double width = static_cast<double>(area.right) - area.left;
  const double height = static_cast<double>(area.bottom) - area.top;
  if (!(width > 0.0 && height > 0.0)) return 0.0;
  const double cellWidth = width / kCells, cellHeight = height / kCells;
  double distances = 0.0;
  for (int j = 0; j < kCells; ++j) {
    for (int i = 0; i < kCells; ++i) {
      // The middle of the cell's pixels, whose positions are their corners.
      const double x = area.left + (i + 0.5) * cellWidth - 0.5;
      const double y = area.top + (j + 0.5) * cellHeight - 0.5;
      distances += std::hypot(x - rays.centerX, y - rays.centerY);
    }
  }
  // A ray takes the whole samples of its length and two more; the whole part
  // loses half a sample on average.
  const double ray = std::abs(rays.rayLength) * kRayPerLength * rays.density;
  return distances * cellWidth * cellHeight * ray + 1.5 * width * height;
}

double EstimatedSeconds(double samples, int threads) {
  const int used = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
  return samples / (kSamplesPerSecondOneThread * std::pow(std::max(used, 1), kThreadExponent));
}

std::optional<std::string> LargeRenderNote(const FrameCost& frame) {
  const double samples = EstimatedSamples(frame.output, frame.rays);
  const double layerSamples = EstimatedSamples(frame.layer, frame.rays);
  const double ratio = samples / std::max(layerSamples, 1.0);
  const bool sequence = frame.frameCount > 1;
  std::string why;
  if (frame.fullExtent && ratio > kNotedRatio) {
    why = "--extent full makes " + std::string(sequence ? "each" : "this") + " frame " +
          Size(frame.output) + " pixels and " + FormatNumber(std::round(ratio * 10.0) / 10.0, 1) +
          " times the layer's samples";
  } else if (samples > kSampleBudget) {
    why = "--ray-length " + FormatNumber(frame.rays.rayLength, 0) + " over " + Size(frame.output) +
          " pixels makes about " + Count(samples) + " samples" + (sequence ? " a frame" : "");
  } else {
    return std::nullopt;
  }
  return why + "; expect " + Duration(EstimatedSeconds(samples, frame.threads)) +
         (sequence ? " a frame" : "") + " (a rough estimate)";
}

}  // namespace cli
