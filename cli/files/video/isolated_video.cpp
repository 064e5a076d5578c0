/*
 * Turns each call into one request to the decoder process and reads the answer within the same
 * exchange, straight into this object's fields or the caller's output. Open has to succeed first:
 * it stores the decoder and the video's id, which the later requests carry, and the format and
 * stream list, by which their replies are sized and checked. The reading and decoding calls build
 * a message and leave the exchange and its errors to Ask.
 */
#include "video/isolated_video.h"

#include <algorithm>

#include "decoder_process.h"
#include "isolated_reading.h"
#include "video/video_channel.h"

namespace cli {

using decoder::Channel;
using decoder::Message;
using decoder::Request;

IsolatedVideo::~IsolatedVideo() {
  // decoder_ is set only once Open has read a whole successful reply, so a video that never opened
  // sends no close.
  if (decoder_) decoder_->Post(Message().Put(Request::kClose).Put(id_));
}

bool IsolatedVideo::Open(const std::string& path, int stream) {
  const std::lock_guard lock(mutex_);
  sim::Result<std::shared_ptr<DecoderProcess>> running = DecoderProcess::Running();
  if (!running) {
    error_ = running.Error();
    return false;
  }
  std::shared_ptr<DecoderProcess> decoder = *running;
  const decoder::Paths paths(path);
  given_ = paths.given;
  decoder::Reply reply;
  // A refusal carries nothing after the reply itself, so the handler returns true without reading
  // on. False means the exchange broke down, and the text then comes from Failure() instead of the
  // reply.
  if (!decoder->Exchange(Message().Put(Request::kOpenVideo).PutText(paths.absolute).Put(stream),
                         [&](Channel& channel) {
                           return reply.Read(channel) &&
                                  (!reply.Succeeded() ||
                                   (channel.Get(id_) && GetVideoFormat(channel, format_) &&
                                    GetAudioStreams(channel, audio_)));
                         })) {
    error_ = decoder->Failure();
    return false;
  }
  if (!reply.Succeeded()) {
    error_ = paths.InGivenWords(reply.Error());
    return false;
  }
  decoder_ = std::move(decoder);
  return true;
}

bool IsolatedVideo::ReadFrame(std::int64_t index, VideoFrame& frame) {
  const std::lock_guard lock(mutex_);
  // Made only for a frame the decoder has decoded, never for the size a
  // file only declares.
  return Ask(Message().Put(Request::kReadVideoFrame).Put(id_).Put(index), [&](Channel& channel) {
    if (!channel.Get(frame.pts) || !channel.GetText(frame.note)) return false;
    // No length is sent for the samples: both sides must derive the same size from the format that
    // Open received.
    frame.samples.resize(FrameBytes(format_));
    return channel.Receive(frame.samples.data(), frame.samples.size());
  });
}

bool IsolatedVideo::ReadAudioPackets(std::size_t bytes, std::vector<MediaPacket>& packets) {
  const std::lock_guard lock(mutex_);
  // Limited before the cast, since a size of 2^32 would otherwise narrow to 0. The 262144 bytes
  // VideoAudioSource asks for pass unchanged.
  const auto asked =
      static_cast<std::uint32_t>(std::min<std::size_t>(bytes, decoder::kMaxPacketBytes));
  return Ask(Message().Put(Request::kReadAudioPackets).Put(id_).Put(asked),
             [&](Channel& channel) { return GetPackets(channel, audio_.size(), packets); });
}

bool IsolatedVideo::DecodeAudio(int stream, bool anew, const PcmFormat& format,
                                const std::vector<MediaPacket>& packets,
                                std::vector<PcmBlock>& blocks) {
  const std::lock_guard lock(mutex_);
  Message request;
  request.Put(Request::kDecodeAudio).Put(id_).Put(static_cast<std::uint32_t>(stream));
  request.Put(static_cast<std::uint8_t>(anew));
  decoder::PutPcmFormat(request, format);
  decoder::PutPackets(request, packets);
  return Ask(request, [&](Channel& channel) { return GetPcmBlocks(channel, blocks); });
}

std::string IsolatedVideo::Error() const {
  const std::lock_guard lock(mutex_);
  return error_;
}

// A request whose success is followed by `more`.
template <typename More>
bool IsolatedVideo::Ask(const Message& request, More more) {
  // The caller already holds mutex_, which is not recursive, so locking here would deadlock.
  if (!decoder_) {
    error_ = "the video is not open";
    return false;
  }
  decoder::Reply reply;
  const bool answered = decoder_->Exchange(request, [&](Channel& channel) {
    return reply.Read(channel) && (!reply.Succeeded() || more(channel));
  });
  if (!answered) error_ = decoder_->Failure();
  if (answered && !reply.Succeeded()) error_ = decoder::Paths(given_).InGivenWords(reply.Error());
  return answered && reply.Succeeded();
}

}  // namespace cli
