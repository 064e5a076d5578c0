/*
 * Turns frame and row counts into one-line reports of the share done, the rate and the time left.
 * StartFrame, Rows and EndFrame, called in that order for a frame, update shared counters, and
 * Show derives the figures from them. Output and clock both come through ProgressOutput, so the
 * arithmetic is tied to neither stderr nor the steady clock.
 */
#include "progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "standard_error.h"

namespace cli {
namespace {

// A log's lines within a frame come no closer than this, in seconds.
constexpr double kLogInterval = 10.0;

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ProgressOutput StandardErrorOutput(bool evenOffTerminal) {
  const bool terminal = StderrIsTerminal();
  ProgressOutput output{terminal, nullptr, ClearProgress, SteadySeconds};
  if (terminal || evenOffTerminal) output.show = ShowProgress;
  return output;
}

// "0:07", "12:30", "1:02:03".
std::string Clock(double seconds) {
  // Rounded before it is split, so that 59.6 seconds reads 1:00 and not 0:60; a negative time
  // counts as zero.
  const auto whole = static_cast<long long>(std::llround(std::max(seconds, 0.0)));
  char text[32];
  if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  }
  return text;
}

// Two significant digits, and whole numbers from 100 on: "0.25", "5.8", "140".
std::string Rate(double perSecond) {
  char text[32];
  std::snprintf(text, sizeof text, perSecond >= 100.0 ? "%.0f" : "%.2g", perSecond);
  return text;
}

}  // namespace

Progress::Progress(std::size_t frameCount, bool evenOffTerminal)
    : Progress(frameCount, StandardErrorOutput(evenOffTerminal)) {}

// output_ has to stay declared before start_: members are initialised in declaration order, and
// start_ already calls its clock.
Progress::Progress(std::size_t frameCount, ProgressOutput output)
    : output_(std::move(output)),
      frameCount_(frameCount),
      start_(output_.seconds()),
      lastLine_(start_) {}

Progress::~Progress() {
  if (output_.show && output_.terminal) output_.clear();
}

void Progress::StartFrame(std::size_t position, std::int32_t frame) {
  frameText_ = "solvane: frame " + std::to_string(frame);
  if (frameCount_ > 1) {
    frameText_ += " (" + std::to_string(position + 1) + " of " + std::to_string(frameCount_) + ")";
  }
  // Taken from the position rather than counted up, so that frames skipped before this one count
  // towards the percentage.
  framesDone_ = position;
  frameShare_ = 0.0;
  if (output_.terminal) Show("");
}

void Progress::Rows(A_long done, A_long total) {
  if (total <= 0) return;
  frameShare_ = std::clamp(static_cast<double>(done) / total, 0.0, 1.0);
  if (!output_.terminal && output_.seconds() - lastLine_ < kLogInterval) return;
  Show(", rows " + std::to_string(done) + " of " + std::to_string(total));
}

void Progress::EndFrame() {
  ++framesDone_;
  ++framesRendered_;
  // The counters now hold the whole frame; a share left standing would count its rows twice.
  frameShare_ = 0.0;
  if (!output_.terminal) Show(" rendered");
}

void Progress::Show(const std::string& after) {
  if (!output_.show) return;
  const double now = output_.seconds();
  lastLine_ = now;
  const double elapsed = now - start_;
  // With 12 of 48 frames done, all in this run, after 2.07 s: 12 / 48 gives 25%, 12 / 2.07 gives
  // 5.8 frames/s, and the 36 left take about 0:06 at that rate.
  const double frames = static_cast<double>(framesDone_) + frameShare_;
  const double share = frames / static_cast<double>(frameCount_);
  // The rate is of the frames this run rendered: frames it skipped took no time.
  const double rendered = static_cast<double>(framesRendered_) + frameShare_;
  std::string figures = std::to_string(static_cast<int>(std::floor(share * 100.0))) + "%";
  if (rendered > 0.0 && elapsed > 0.0) {
    const double rate = rendered / elapsed;
    figures += ", " + Rate(rate) + " frames/s, " + Clock(elapsed) + " elapsed, about " +
               Clock((static_cast<double>(frameCount_) - frames) / rate) + " left";
  } else {
    figures += ", " + Clock(elapsed) + " elapsed";
  }
  output_.show(frameText_ + after + ": " + figures);
}

}  // namespace cli
