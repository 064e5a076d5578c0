/*
 * Passes jobs between threads under one mutex, each with a promise that is fulfilled here if the
 * job is superseded or the queue stops, and otherwise by the taker. The taker calls Take, then
 * Finished, and reads Interrupted before its next Take, which clears that flag.
 */
#include "preview_queue.h"

namespace cli {

PreviewReply TextReply(int status, std::string text) {
  PreviewReply reply;
  reply.status = status;
  reply.body = std::move(text);
  return reply;
}

std::future<PreviewReply> PreviewQueue::Put(PreviewJob job) {
  std::future<PreviewReply> reply = job.reply.get_future();
  const std::lock_guard lock(mutex_);
  if (stopped_) {
    job.reply.set_value(TextReply(503, "the preview is stopping"));
  } else if (job.kind == PreviewJobKind::kPreview) {
    if (preview_) preview_->reply.set_value(TextReply(409, "superseded by a newer request"));
    preview_ = std::move(job);
    // Only a preview is interrupted, and only once until the next Take; a save being rendered runs
    // on.
    if (taken_ == PreviewJobKind::kPreview && !interrupted_) {
      interrupt_();
      interrupted_ = true;
    }
  } else {
    inOrder_.push_back(std::move(job));
  }
  ready_.notify_one();
  return reply;
}

std::optional<PreviewJob> PreviewQueue::Take() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return stopped_ || !inOrder_.empty() || preview_; });
  if (stopped_) return std::nullopt;
  resume_();
  interrupted_ = false;
  if (!inOrder_.empty()) {
    PreviewJob job = std::move(inOrder_.front());
    inOrder_.pop_front();
    taken_ = job.kind;
    return job;
  }
  taken_ = PreviewJobKind::kPreview;
  // Moving out of an optional leaves it engaged, so the exchange is what marks the preview as
  // taken.
  return std::exchange(preview_, std::nullopt);
}

void PreviewQueue::Finished() {
  const std::lock_guard lock(mutex_);
  taken_.reset();
}

bool PreviewQueue::Interrupted() {
  const std::lock_guard lock(mutex_);
  return interrupted_;
}

void PreviewQueue::Stop() {
  const std::lock_guard lock(mutex_);
  stopped_ = true;
  for (PreviewJob& job : inOrder_) job.reply.set_value(TextReply(503, "the preview is stopping"));
  // Cleared because a promise set twice throws.
  inOrder_.clear();
  if (preview_) preview_->reply.set_value(TextReply(503, "the preview is stopping"));
  preview_.reset();
  ready_.notify_all();
}

}  // namespace cli
