/*
 * Takes one request at a time off the channel, sets process limits ahead of the costly work, has a
 * library do it and sends the reply. A handler's return value says whether the decoder goes on,
 * not whether the request succeeded: a library's failure is sent by Fail and the loop continues,
 * while false ends it. Opened images and videos wait in two maps under ids from one counter, with
 * the address space shares that OpenBytes adds up for later reads.
 */
#include "decoder/service.h"

#include <filesystem>
#include <new>
#include <string>

#include "video/video_channel.h"
#include "video/video_library.h"

namespace cli::decoder {
namespace {

// A size that cannot be read comes back as 0: the budget is then its fixed part alone, and opening
// is still tried.
std::uint64_t FileBytes(const std::string& path) {
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(path, error);
  return error ? 0 : bytes;
}

}  // namespace

bool Service::ServeOne() {
  Request request{};
  if (!channel_.Get(request)) return false;
  try {
    return Answer(request);
  } catch (const std::bad_alloc&) {
    // Only the command's own limit makes this the machine's failure; past
    // the decoder's, the file asked too much and the decoder just ends.
    if (limits_.CutByTheCommandsLimit()) channel_.Send(Message().Put(Outcome::kOutOfMemory));
    return false;
  }
}

bool Service::Answer(Request request) {
  switch (request) {
    case Request::kReadsAsNamed:
      return ReadsAsNamed();
    case Request::kOpen:
      return Open();
    case Request::kReadRows:
      return ReadRows();
    case Request::kFinish:
      return Finish();
    case Request::kClose:
      return Close();
    case Request::kOpenVideo:
      return OpenVideoFile();
    case Request::kReadVideoFrame:
      return ReadVideoFrame();
    case Request::kReadAudioPackets:
      return ReadAudioPackets();
    case Request::kDecodeAudio:
      return DecodeAudio();
  }
  // Get copies the request byte unchecked, so a value outside the enumeration can reach this line.
  return false;
}

bool Service::ReadsAsNamed() {
  std::string path;
  if (!channel_.GetText(path)) return false;
  limits_.ForOpening(FileBytes(path));
  return channel_.Send(Message().Put(library_.readsAsNamed(path)));
}

bool Service::Open() {
  std::string path;
  if (!channel_.GetText(path)) return false;
  limits_.ForOpening(FileBytes(path));
  ReaderResult reader = library_.open(path);
  if (!reader) return Fail(reader.Error());
  const std::uint32_t id = nextId_++;
  const ImageHeader& header = reader->Header();
  // The share is kept until Close: 1000 by 1000 pixels in 4 channels count 2 * 1,000,000 * 4 * 4 =
  // 32,000,000 bytes.
  files_[id] = {std::move(*reader), Limits::ImageBytes(header)};
  Message reply;
  reply.Put(Outcome::kDone).Put(id);
  PutHeader(reply, header);
  return channel_.Send(reply);
}

bool Service::ReadRows() {
  std::uint32_t id = 0;
  int begin = 0, end = 0, channels = 0;
  SampleType type{};
  if (!channel_.Get(id) || !channel_.Get(begin) || !channel_.Get(end) || !channel_.Get(channels) ||
      !channel_.Get(type)) {
    return false;
  }
  OpenFile* file = Find(id);
  if (!file) return false;
  const ImageHeader& header = file->reader->Header();
  // Rows run from begin up to but not including end, and an empty range is refused. The type came
  // as a raw byte, so it is checked before SampleBytes and the library use it.
  if (begin < 0 || end <= begin || end > header.height || channels < 1 ||
      channels > header.channels || type > SampleType::kFloat) {
    return false;
  }
  limits_.ForReading(header, OpenBytes());
  band_.resize(static_cast<std::size_t>(header.width) * static_cast<std::size_t>(end - begin) *
               static_cast<std::size_t>(channels) * SampleBytes(type));
  if (!file->reader->ReadRows(begin, end, channels, type, band_.data())) {
    return Fail(file->reader->Error());
  }
  return channel_.Send(Message().Put(Outcome::kDone)) &&
         channel_.SendBytes(band_.data(), band_.size());
}

bool Service::Finish() {
  std::uint32_t id = 0;
  if (!channel_.Get(id)) return false;
  OpenFile* file = Find(id);
  if (!file) return false;
  limits_.ForReading(file->reader->Header(), OpenBytes());
  return file->reader->Finish() ? channel_.Send(Message().Put(Outcome::kDone))
                                : Fail(file->reader->Error());
}

bool Service::Close() {
  std::uint32_t id = 0;
  if (!channel_.Get(id)) return false;
  files_.erase(id);
  videos_.erase(id);
  // The band of a large image is not kept for the next, smaller one.
  if (files_.empty()) std::vector<unsigned char>().swap(band_);
  if (videos_.empty()) std::vector<unsigned char>().swap(frame_.samples);
  return true;
}

bool Service::OpenVideoFile() {
  std::string path;
  int stream = 0;
  if (!channel_.GetText(path) || !channel_.Get(stream)) return false;
  // Loaded before the opening limits are set, because the first load sets limits of its own and
  // moves the base they are counted from.
  const sim::Result<const VideoFunctions*> library = LoadVideoLibrary();
  if (!library) return Fail(library.Error());
  limits_.ForOpeningVideo(FileBytes(path));
  // Declared before the reader, so that after a failed open the reader is destroyed first, while
  // its thread still exists.
  auto thread = std::make_unique<ConfinedThread>(path);
  std::unique_ptr<VideoReader> reader = (*library)->newReader();
  bool opened = false;
  thread->Run([&] { opened = reader->Open(path, stream); });
  if (!opened) return Fail(reader->Error());
  const std::uint32_t id = nextId_++;
  Message reply;
  reply.Put(Outcome::kDone).Put(id);
  PutVideoFormat(reply, reader->Format());
  PutAudioStreams(reply, reader->AudioStreams());
  const std::uint64_t bytes = Limits::VideoBytes(reader->Format());
  videos_[id] = {std::move(thread), std::move(reader), bytes, {}};
  return channel_.Send(reply);
}

// Loaded under no file's limits, then counted as the decoder's own.
sim::Result<const VideoFunctions*> Service::LoadVideoLibrary() {
  // The flag marks the first attempt, whatever came of it, so the loading limits and the new base
  // are applied once. They stay in force until the caller sets its own.
  if (!videoLoaded_) {
    limits_.ForLoading();
    VideoLibrary();
    limits_.Rebase();
    videoLoaded_ = true;
  }
  return VideoLibrary();
}

bool Service::ReadVideoFrame() {
  std::uint32_t id = 0;
  std::int64_t index = 0;
  if (!channel_.Get(id) || !channel_.Get(index)) return false;
  OpenVideo* video = FindVideo(id);
  if (!video) return false;
  VideoReader& reader = *video->reader;
  // CPU time follows the frames to decode, not just the one asked for: 30 frames of 1920 by 1080
  // get 10 + 30 * 2.0736 * 0.2, about 22.4 seconds more.
  limits_.ForReadingVideo(reader.Format(), reader.FramesToDecode(index), OpenBytes());
  bool read = false;
  video->thread->Run([&] { read = reader.ReadFrame(index, frame_); });
  if (!read) return Fail(reader.Error());
  // The samples go out without a count, so the other end has to know their size from the format. A
  // buffer of another length would put the conversation out of step.
  if (frame_.samples.size() != FrameBytes(reader.Format())) return false;
  return channel_.Send(Message().Put(Outcome::kDone).Put(frame_.pts).PutText(frame_.note)) &&
         channel_.SendBytes(frame_.samples.data(), frame_.samples.size());
}

bool Service::ReadAudioPackets() {
  std::uint32_t id = 0, bytes = 0;
  if (!channel_.Get(id) || !channel_.Get(bytes)) return false;
  OpenVideo* video = FindVideo(id);
  if (!video) return false;
  limits_.ForReadingVideo(video->reader->Format(), 0, OpenBytes());
  std::vector<MediaPacket> packets;
  bool read = false;
  video->thread->Run([&] { read = video->reader->ReadAudioPackets(bytes, packets); });
  if (!read) return Fail(video->reader->Error());
  Message reply;
  reply.Put(Outcome::kDone);
  PutPackets(reply, packets);
  return channel_.Send(reply);
}

// A stream's packets that the command hands back, decoded for the writer
// that re-encodes them: decoding them is reading the file, so it is done
// here, under the file's limits, on the video's confined thread.
bool Service::DecodeAudio() {
  std::uint32_t id = 0, stream = 0;
  std::uint8_t anew = 0;
  PcmFormat format;
  if (!channel_.Get(id) || !channel_.Get(stream) || !channel_.Get(anew) ||
      !GetPcmFormat(channel_, format)) {
    return false;
  }
  OpenVideo* video = FindVideo(id);
  // Refusing here leaves the packets unread in the socket. The answer is therefore false, which
  // ends the decoder, and not Fail, after which their bytes would be taken for the next request.
  if (!video || stream >= video->reader->AudioStreams().size()) return false;
  std::vector<MediaPacket> packets;
  if (!GetPackets(channel_, video->reader->AudioStreams().size(), packets)) return false;
  limits_.ForReadingVideo(video->reader->Format(), 0, OpenBytes());
  // The slot keeps its decoder between requests, so later packets go to the same one. The format
  // is applied only when a decoder is opened; one already there keeps its own.
  std::unique_ptr<AudioDecoder>& decoder = video->audio[stream];
  if (anew || !decoder) {
    // An open video means the library was loaded before, so this call finds the flag set and
    // leaves the limits set above in place.
    decoder = (*LoadVideoLibrary())->newAudioDecoder();
    bool opened = false;
    video->thread->Run(
        [&] { opened = decoder->Open(video->reader->AudioStreams()[stream], format); });
    if (!opened) {
      // Copied before the decoder is destroyed. The emptied slot makes the next request for this
      // stream open a new one.
      const std::string why = decoder->Error();
      decoder.reset();
      return Fail(why);
    }
  }
  std::vector<PcmBlock> blocks;
  video->thread->Run([&] {
    for (const MediaPacket& packet : packets) decoder->Decode(packet, blocks);
  });
  std::uint64_t bytes = 0;
  for (const PcmBlock& block : blocks) bytes += block.data.size();
  if (bytes > kMaxPcmBytes || blocks.size() > kMaxPcmBlocks) {
    return Fail("its audio stream " + std::to_string(stream) +
                " decodes to more samples than a packet can hold");
  }
  Message reply;
  reply.Put(Outcome::kDone);
  PutPcmBlocks(reply, blocks);
  return channel_.Send(reply);
}

// Null for an unknown id, a video's included. The pointer stays good until Close erases that
// entry; adding others does not move it.
Service::OpenFile* Service::Find(std::uint32_t id) {
  const auto found = files_.find(id);
  return found == files_.end() ? nullptr : &found->second;
}

Service::OpenVideo* Service::FindVideo(std::uint32_t id) {
  const auto found = videos_.find(id);
  return found == videos_.end() ? nullptr : &found->second;
}

std::uint64_t Service::OpenBytes() const {
  std::uint64_t bytes = 0;
  for (const auto& [id, file] : files_) bytes += file.bytes;
  for (const auto& [id, video] : videos_) bytes += video.bytes;
  return bytes;
}

bool Service::Fail(const std::string& why) {
  return channel_.Send(Message().Put(Outcome::kFailed).PutText(why));
}

}  // namespace cli::decoder
