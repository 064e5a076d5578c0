/*
 * Sends requests to a shared decoder process and reads the answers inside the callbacks given to
 * Exchange. OpenIsolated receives an id and the header and wraps them in a reader, whose later
 * requests carry that id. A failed exchange is reported with the decoder's failure, a refused
 * request with the library's words, in which the path is put back as the caller gave it.
 */
#include "isolated_reading.h"

#include <filesystem>
#include <new>

#include "decoder_process.h"

namespace cli {

const char* const kDecoderFailed = "the image library failed on this file";

namespace {

using decoder::Channel;
using decoder::Message;
using decoder::Request;

using decoder::Paths;
using decoder::Reply;

class IsolatedReader final : public ImageFileReader {
 public:
  IsolatedReader(std::shared_ptr<DecoderProcess> decoder, std::uint32_t id, ImageHeader header,
                 Paths paths)
      : decoder_(std::move(decoder)),
        id_(id),
        header_(std::move(header)),
        paths_(std::move(paths)) {}
  // Posted without reading a reply; the id is not used again.
  ~IsolatedReader() override { decoder_->Post(Message().Put(Request::kClose).Put(id_)); }

  const ImageHeader& Header() const override { return header_; }

  bool ReadRows(int begin, int end, int channels, SampleType type, void* data) override {
    // The exact length to receive, which data must have room for: 10 rows 1920 wide with 4
    // channels of 4 bytes make 307200. Widening each factor first keeps the product out of int
    // arithmetic.
    const std::size_t bytes = static_cast<std::size_t>(header_.width) *
                              static_cast<std::size_t>(end - begin) *
                              static_cast<std::size_t>(channels) * SampleBytes(type);
    return Ask(
        Message().Put(Request::kReadRows).Put(id_).Put(begin).Put(end).Put(channels).Put(type),
        [&](Channel& channel) { return channel.Receive(data, bytes); });
  }

  bool Finish() override {
    return Ask(Message().Put(Request::kFinish).Put(id_), [](Channel&) { return true; });
  }

  std::string Error() const override { return error_; }

 private:
  // A request whose success is followed by `more`.
  template <typename More>
  bool Ask(const Message& request, More more) {
    Reply reply;
    // A refusal carries no data, so `more` runs only after a success. The refusal still counts as
    // answered, which tells it apart from a broken exchange below.
    const bool answered = decoder_->Exchange(request, [&](Channel& channel) {
      return reply.Read(channel) && (!reply.Succeeded() || more(channel));
    });
    if (!answered) error_ = decoder_->Failure();
    if (answered && !reply.Succeeded()) error_ = paths_.InGivenWords(reply.Error());
    return answered && reply.Succeeded();
  }

  std::shared_ptr<DecoderProcess> decoder_;
  std::uint32_t id_;
  ImageHeader header_;
  Paths paths_;
  std::string error_;
};

}  // namespace

sim::Result<bool> IsolatedReadsAsNamed(const std::string& path) {
  const sim::Result<std::shared_ptr<DecoderProcess>> decoder = DecoderProcess::Running();
  if (!decoder) return sim::Failure{decoder.Error()};
  std::uint8_t takes = 0;
  const Paths paths(path);
  // This answer is a bare byte, without the outcome a Reply reads first; a value above 1 fails the
  // exchange.
  if (!decoder->Exchange(Message().Put(Request::kReadsAsNamed).PutText(paths.absolute),
                         [&](Channel& channel) { return channel.Get(takes) && takes <= 1; })) {
    return sim::Failure{decoder->Failure()};
  }
  return takes == 1;
}

ReaderResult OpenIsolated(const std::string& path) {
  sim::Result<std::shared_ptr<DecoderProcess>> decoder = DecoderProcess::Running();
  if (!decoder) return sim::Failure{decoder.Error()};
  Paths paths(path);
  Reply reply;
  std::uint32_t id = 0;
  ImageHeader header;
  if (!decoder->Exchange(
          Message().Put(Request::kOpen).PutText(paths.absolute), [&](Channel& channel) {
            return reply.Read(channel) &&
                   (!reply.Succeeded() || (channel.Get(id) && GetHeader(channel, header)));
          })) {
    return sim::Failure{decoder->Failure()};
  }
  if (!reply.Succeeded()) return sim::Failure{paths.InGivenWords(reply.Error())};
  // The reader shares ownership of the decoder that issued its id, since the id means nothing to
  // another one.
  return std::make_unique<IsolatedReader>(std::move(*decoder), id, std::move(header),
                                          std::move(paths));
}

}  // namespace cli
