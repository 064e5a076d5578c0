// The conversation between the command and its decoder process: requests
// and replies over one stream socket, in the machine's own byte order (both
// ends come from one build). Every reply is read as untrusted: a decoder
// whose library went wrong may send anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "image_file.h"

namespace cli::decoder {

// The descriptor the decoder finds its end of the socket at.
constexpr int kSocketDescriptor = 3;

// The decoder's first word once started.
enum class Started : std::uint8_t { kReady = 1, kOutOfMemory, kFailed };

enum class Request : std::uint8_t {
  kReadsAsNamed = 1,  // path -> taken
  kOpen,              // path -> outcome; done: id and header
  kReadRows,          // id, begin, end, channels, sample type -> outcome; done: the samples
  kFinish,            // id -> outcome
  kClose,             // id; no reply
  kOpenVideo,         // path, video stream -> outcome; done: id, video format, audio streams
  kReadVideoFrame,    // id, frame index -> outcome; done: its pts, its samples (FrameBytes)
  kReadAudioPackets,  // id, bytes at most -> outcome; done: packets, none at the end
  // id, audio stream, anew (a decoder started afresh), PCM format, packets
  // -> outcome; done: their samples in that format
  kDecodeAudio,
};

// The first word of the reply to a request that may fail.
enum class Outcome : std::uint8_t {
  kFailed,       // the library's words follow
  kDone,         // what was asked follows
  kOutOfMemory,  // under the command's own memory limit; the decoder ends
};

// The longest text either end takes: a library's message, a path.
constexpr std::uint32_t kMaxText = 64 * 1024;
// The most channel names a header carries.
constexpr std::uint32_t kMaxChannelNames = 64 * 1024;

// How long one end waits for the other: asked whenever the other end has
// sent nothing for a while.
class Patience {
 public:
  virtual ~Patience() = default;
  // Milliseconds to wait before asking again; negative once the wait is
  // over.
  virtual int WaitMore() = 0;
};

// A message built before it is sent whole.
class Message {
 public:
  template <typename T>
  Message& Put(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  Message& PutText(const std::string& text);
  // Bytes as they are, their count sent before them by the caller.
  Message& PutData(const void* data, std::size_t size) {
    bytes_.append(static_cast<const char*>(data), size);
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// One end of the socket. Each call is false once the other end is gone or
// sent what cannot be.
class Channel {
 public:
  explicit Channel(int socket) : socket_(socket) {}

  bool Send(const Message& message) {
    return SendBytes(message.Bytes().data(), message.Bytes().size());
  }
  bool SendBytes(const void* data, std::size_t size);
  bool Receive(void* data, std::size_t size);
  template <typename T>
  bool Get(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return Receive(&value, sizeof value);
  }
  bool GetText(std::string& text);
  // Waits only as long as `patience` allows from now on; nullptr waits for
  // ever.
  void WaitWith(Patience* patience) { patience_ = patience; }

 private:
  // Until the socket is ready for `events`; false once patience ends.
  bool Await(short events);

  int socket_;
  Patience* patience_ = nullptr;
};

void PutHeader(Message& message, const ImageHeader& header);
bool GetHeader(Channel& channel, ImageHeader& header);

}  // namespace cli::decoder
