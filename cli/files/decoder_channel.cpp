/*
 * Moves exact byte counts over the socket and builds messages and headers on top of that.
 * SendBytes and Receive loop over partial transfers; with a Patience set they do not block but
 * turn to Await when the socket is not ready. Get, GetText and GetHeader all read through Receive,
 * so a value arrives whole or the call is false. The bytes carry no field tags, so PutHeader and
 * GetHeader must name the same fields in the same order.
 */
#include "decoder_channel.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace cli::decoder {

Message& Message::PutText(const std::string& text) {
  // Longer text is cut, since GetText refuses a count above kMaxText: 70,000 bytes go out as
  // 65,536.
  const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), kMaxText));
  Put(size);
  bytes_.append(text, 0, size);
  return *this;
}

bool Channel::SendBytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL: a decoder gone is an answer, not a SIGPIPE that ends the command.
    const ssize_t sent = send(socket_, bytes, size, MSG_NOSIGNAL | (patience_ ? MSG_DONTWAIT : 0));
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno == EAGAIN && Await(POLLOUT)) continue;
    if (sent <= 0) return false;
    bytes += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool Channel::Receive(void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = recv(socket_, bytes, size, patience_ ? MSG_DONTWAIT : 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN && Await(POLLIN)) continue;
    // 0 means the other end has closed. With bytes still owed that is a failure, though those
    // already received stay in the caller's buffer.
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool Channel::Await(short events) {
  pollfd ready{socket_, events, 0};
  for (;;) {
    // Asked anew on each round, so a timeout or an interrupted poll just leads back here, and a
    // negative answer ends the wait.
    const int milliseconds = patience_->WaitMore();
    if (milliseconds < 0) return false;
    const int polled = poll(&ready, 1, milliseconds);
    // A hang-up or an error on the socket also counts as ready; the send or recv that follows then
    // reports it.
    if (polled > 0) return true;
    if (polled < 0 && errno != EINTR) return false;
  }
}

bool Channel::GetText(std::string& text) {
  std::uint32_t size = 0;
  // The count is checked before the resize, so a wrong one cannot make this end allocate up to 4
  // GB.
  if (!Get(size) || size > kMaxText) return false;
  text.resize(size);
  return Receive(text.data(), size);
}

void PutHeader(Message& message, const ImageHeader& header) {
  message.Put(header.x).Put(header.y).Put(header.width).Put(header.height);
  message.Put(header.fullX).Put(header.fullY).Put(header.fullWidth).Put(header.fullHeight);
  message.Put(header.tileWidth).Put(header.tileHeight).Put(header.channels);
  message.Put(header.alphaChannel).Put(header.sampleType).Put(header.halfFloat);
  message.Put(header.orientation);
  // A missing aspect still takes its place, as false and 0.0, so that the fields after it stay
  // where GetHeader reads them.
  message.Put(header.pixelAspect.has_value()).Put(header.pixelAspect.value_or(0.0f));
  message.Put(header.premultiplied).Put(header.holdsMore).PutText(header.name);
  message.Put(header.offsetOnly).Put(static_cast<std::uint32_t>(header.channelNames.size()));
  for (const std::string& name : header.channelNames) message.PutText(name);
}

namespace {

// A byte that stands for a bool, refused when it is neither.
bool GetBool(Channel& channel, bool& value) {
  std::uint8_t byte = 0;
  if (!channel.Get(byte) || byte > 1) return false;
  value = byte == 1;
  return true;
}

bool GetChannelNames(Channel& channel, std::vector<std::string>& names) {
  std::uint32_t count = 0;
  if (!channel.Get(count) || count > kMaxChannelNames) return false;
  names.resize(count);
  for (std::string& name : names) {
    if (!channel.GetText(name)) return false;
  }
  return true;
}

}  // namespace

bool GetHeader(Channel& channel, ImageHeader& header) {
  std::uint8_t sampleType = 0;
  bool hasAspect = false;
  float aspect = 0.0f;
  // The chain stops at the first read that fails, with the earlier fields already overwritten: the
  // header is meaningful only when this function returns true.
  const bool got = channel.Get(header.x) && channel.Get(header.y) && channel.Get(header.width) &&
                   channel.Get(header.height) && channel.Get(header.fullX) &&
                   channel.Get(header.fullY) && channel.Get(header.fullWidth) &&
                   channel.Get(header.fullHeight) && channel.Get(header.tileWidth) &&
                   channel.Get(header.tileHeight) && channel.Get(header.channels) &&
                   channel.Get(header.alphaChannel) && channel.Get(sampleType) &&
                   GetBool(channel, header.halfFloat) && channel.Get(header.orientation) &&
                   GetBool(channel, hasAspect) && channel.Get(aspect) &&
                   GetBool(channel, header.premultiplied) && GetBool(channel, header.holdsMore) &&
                   channel.GetText(header.name) && GetBool(channel, header.offsetOnly) &&
                   GetChannelNames(channel, header.channelNames);
  // The sample type arrives as a byte, so that no value outside the
  // enumeration becomes one.
  if (!got || sampleType > static_cast<std::uint8_t>(SampleType::kFloat)) return false;
  header.sampleType = static_cast<SampleType>(sampleType);
  header.pixelAspect = hasAspect ? std::optional<float>(aspect) : std::nullopt;
  return true;
}

}  // namespace cli::decoder
