#include "video/rgba_conversion.h"

#include <new>

#include "video/ffmpeg_enums.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace cli::ffmpeg {
namespace {

using ffmpeg::ValueIn;

// Slices converted at once: the conversion keeps up with decoding.
constexpr int kThreads = 4;

// The frame's value wins unless it equals `unspecified`: with 2 as unspecified, a frame's 2 and a
// stream's 1 give 1, while a frame's 9 and a stream's 1 give 9.
int Given(int frames, int streams, int unspecified) {
  return frames != unspecified ? frames : streams;
}

// The matrix the picture's colour was made with; libswscale's tables are
// indexed by FFmpeg's AVColorSpace values.
int MatrixOf(const AVFrame& frame, const VideoFormat& format) {
  const int matrix = Given(ValueIn(frame.colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED),
                           format.colour.matrix, AVCOL_SPC_UNSPECIFIED);
  switch (matrix) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return matrix;
    default:
      return IsHighDefinition(frame.width, frame.height) ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
  }
}

bool FullRange(const AVFrame& frame, const VideoFormat& format) {
  const auto pixelFormat = static_cast<AVPixelFormat>(frame.format);
  // The JPEG formats are full range whatever the tags say.
  if (pixelFormat == AV_PIX_FMT_YUVJ420P || pixelFormat == AV_PIX_FMT_YUVJ422P ||
      pixelFormat == AV_PIX_FMT_YUVJ444P || pixelFormat == AV_PIX_FMT_YUVJ440P ||
      pixelFormat == AV_PIX_FMT_YUVJ411P) {
    return true;
  }
  return Given(ValueIn(frame.color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED),
               format.colour.range, AVCOL_RANGE_UNSPECIFIED) == AVCOL_RANGE_JPEG;
}

bool IsYuv(int pixelFormat) {
  const AVPixFmtDescriptor* descriptor =
      av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
  // Grey formats, with one or two components, do not count as YUV here, so Prepare sets no matrix
  // or range for them.
  return descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB) && descriptor->nb_components >= 3;
}

AVPixelFormat OutputFormat(const VideoFormat& format) {
  return format.sampleType == SampleType::k8 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64;
}

}  // namespace

bool RgbaConversion::Convert(const AVFrame& frame, const VideoFormat& format, unsigned char* out) {
  const Key key{frame.width,
                frame.height,
                frame.format,
                MatrixOf(frame, format),
                FullRange(frame, format) ? 1 : 0,
                Given(ValueIn(frame.chroma_location, AVCHROMA_LOC_NB, AVCHROMA_LOC_UNSPECIFIED),
                      format.colour.chromaLocation, AVCHROMA_LOC_UNSPECIFIED)};
  if ((!scaler_ || !(key == key_)) && !Prepare(key, format)) return false;
  // The output frame borrows `out`: the scaler's slice threads write into it.
  const Frame converted(av_frame_alloc());
  if (!converted) throw std::bad_alloc();
  converted->format = OutputFormat(format);
  converted->width = format.width;
  converted->height = format.height;
  converted->linesize[0] = format.width * 4 * static_cast<int>(SampleBytes(format.sampleType));
  converted->data[0] = out;
  converted->buf[0] = av_buffer_create(
      out, static_cast<std::size_t>(converted->linesize[0]) * format.height,
      [](void*, std::uint8_t*) {}, nullptr, 0);
  if (!converted->buf[0]) throw std::bad_alloc();
  return sws_scale_frame(scaler_.get(), converted.get(), &frame) >= 0;
}

bool RgbaConversion::Prepare(const Key& key, const VideoFormat& format) {
  scaler_.reset(sws_alloc_context());
  if (!scaler_) throw std::bad_alloc();
  SwsContext* const scaler = scaler_.get();
  // Exact rounding and full chroma resolution on both sides, so that chroma
  // is interpolated at its sited position rather than replicated.
  const std::int64_t flags =
      SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | SWS_BITEXACT;
  av_opt_set_int(scaler, "sws_flags", flags, 0);
  av_opt_set_int(scaler, "srcw", key.width, 0);
  av_opt_set_int(scaler, "srch", key.height, 0);
  av_opt_set_int(scaler, "src_format", key.pixelFormat, 0);
  av_opt_set_int(scaler, "dstw", format.width, 0);
  av_opt_set_int(scaler, "dsth", format.height, 0);
  av_opt_set_int(scaler, "dst_format", OutputFormat(format), 0);
  av_opt_set_int(scaler, "threads", kThreads, 0);
  // Siting places chroma samples between luma samples, so only along a
  // subsampled direction: 4:4:4 chroma lies on its luma, 4:2:2 on its rows.
  int x = 0, y = 0;
  const AVPixFmtDescriptor* descriptor =
      av_pix_fmt_desc_get(static_cast<AVPixelFormat>(key.pixelFormat));
  if (descriptor && key.chromaLocation != AVCHROMA_LOC_UNSPECIFIED &&
      avcodec_enum_to_chroma_pos(&x, &y, static_cast<AVChromaLocation>(key.chromaLocation)) == 0) {
    if (descriptor->log2_chroma_w > 0) av_opt_set_int(scaler, "src_h_chr_pos", x, 0);
    if (descriptor->log2_chroma_h > 0) av_opt_set_int(scaler, "src_v_chr_pos", y, 0);
  }
  if (sws_init_context(scaler, nullptr, nullptr) < 0) {
    scaler_.reset();
    return false;
  }
  if (IsYuv(key.pixelFormat)) {
    const int* const coefficients = sws_getCoefficients(key.matrix);
    sws_setColorspaceDetails(scaler, coefficients, key.fullRange,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  }
  key_ = key;
  return true;
}

}  // namespace cli::ffmpeg
