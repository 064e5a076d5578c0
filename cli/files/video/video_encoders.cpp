#include "video/video_encoders.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstring>
#include <vector>

namespace cli {
namespace {

enum class Scale { kNone, kCrf, kQscale };

struct EncoderDefaults {
  const char* codec;
  AVPixelFormat shallow, deep;  // for 8-bit renders; for 16-bit and float ones
  Scale scale;
  int low, high;       // the scale's range
  int defaultQuality;  // 0: the encoder's own
  const char* options;
};

// The containers' default encoders. H.264 in 4:2:0 plays everywhere; ProRes
// 4444 keeps colour at 10 bits and alpha at 16; FFV1 keeps the render's
// RGBA samples exactly; VP9 keeps alpha for the web. ProRes takes quantisers
// up to 64. Each frame x264 holds at 1080p (its picture, half-pixel planes
// and a lowres copy) weighs about 1.5 RGBA frames, so it holds few: one
// reference, no B-frames, no lookahead, its threads sharing one frame's
// slices. At the same CRF the picture is as good (SSIM 0.9979 against
// 0.9977 with 10 frames ahead, 3 B-frames and 3 references) and the file
// about twice as large; a 1080p render's peak falls from 25 frames above a
// one-frame render to 12 (bench/video-throughput, README). VP9 looks 10 frames ahead, not 25.
constexpr EncoderDefaults kDefaults[] = {
    {"libx264", AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, Scale::kCrf, 0, 51, 0,
     "preset=medium:rc-lookahead=0:"
     "x264-params=sliced-threads=1\\:sync-lookahead=0\\:bframes=0\\:ref=1"},
    {"prores_ks", AV_PIX_FMT_YUVA444P10LE, AV_PIX_FMT_YUVA444P10LE, Scale::kQscale, 1, 64, 0,
     "profile=4444"},
    {"ffv1", AV_PIX_FMT_BGRA, AV_PIX_FMT_RGBA64LE, Scale::kNone, 0, 0, 0, "level=3:slicecrc=1"},
    {"libvpx-vp9", AV_PIX_FMT_YUVA420P, AV_PIX_FMT_YUVA420P, Scale::kCrf, 0, 63, 32,
     "deadline=good:cpu-used=2:row-mt=1:lag-in-frames=10"},
};

// Encoders whose "crf" option spans more than they take: x265 refuses a
// CRF above 51 when it opens.
struct CrfRange {
  const char* codec;
  int low, high;
};
constexpr CrfRange kCrfRanges[] = {{"libx265", 0, 51}};

// The quantiser scale of FFmpeg's MPEG-style encoders, for any other
// encoder without a CRF.
constexpr int kQscaleLow = 1, kQscaleHigh = 31;

const EncoderDefaults* DefaultsOf(const AVCodec* codec) {
  for (const EncoderDefaults& defaults : kDefaults) {
    if (std::strcmp(codec->name, defaults.codec) == 0) return &defaults;
  }
  return nullptr;
}

// The encoder's "crf" option as whole numbers, when it has one.
std::optional<QualityScale> CrfOf(const AVCodec* codec) {
  if (!codec->priv_class) return std::nullopt;
  const AVClass* privClass = codec->priv_class;
  const AVOption* crf =
      av_opt_find2(&privClass, "crf", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ, nullptr);
  if (!crf) return std::nullopt;
  for (const CrfRange& range : kCrfRanges) {
    if (std::strcmp(codec->name, range.codec) == 0)
      return QualityScale{"CRF", range.low, range.high};
  }
  return QualityScale{"CRF", static_cast<int>(std::ceil(std::max(0.0, crf->min))),
                      static_cast<int>(std::floor(std::min(crf->max, 1e6)))};
}

bool IsRgb(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
}

bool IsYuv(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  return descriptor && descriptor->nb_components >= 3 && !IsRgb(format);
}

// For an encoder of no table: the format of its list that loses least of
// RGBA at the render's depth, among its YUV formats when it has any (RGB in
// a lossy codec is one few players take).
AVPixelFormat BestFormatOf(const AVCodec* codec, SampleType rendered) {
  const AVPixelFormat source = rendered == SampleType::k8 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64LE;
  if (!codec->pix_fmts) return source;
  std::vector<AVPixelFormat> yuv;
  for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
    if (IsYuv(*f)) yuv.push_back(*f);
  }
  yuv.push_back(AV_PIX_FMT_NONE);
  const AVPixelFormat* list = yuv.size() > 1 ? yuv.data() : codec->pix_fmts;
  return avcodec_find_best_pix_fmt_of_list(list, source, 1, nullptr);
}

ColourTags TagsFor(AVPixelFormat format, int width, int height) {
  ColourTags tags;
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  if (IsRgb(format)) {
    // Our frames are sRGB pictures stored as they are.
    tags.matrix = AVCOL_SPC_RGB;
    tags.range = AVCOL_RANGE_JPEG;
    tags.primaries = AVCOL_PRI_BT709;
    tags.transfer = AVCOL_TRC_IEC61966_2_1;
    return tags;
  }
  const bool hd = IsHighDefinition(width, height);
  tags.matrix = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
  tags.primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
  tags.transfer = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
  // Full range only for the JPEG formats that mean it; every other YUV
  // format as video: limited range.
  const bool full = format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
                    format == AV_PIX_FMT_YUVJ444P;
  tags.range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  // 4:2:0 chroma sited as MPEG-2 and H.264 place it, left of centre.
  tags.chromaLocation =
      descriptor && descriptor->log2_chroma_h == 1 ? AVCHROMA_LOC_LEFT : AVCHROMA_LOC_UNSPECIFIED;
  return tags;
}

}  // namespace

EncoderPlan PlanEncoder(const std::string& codec, int width, int height, SampleType rendered) {
  EncoderPlan plan;
  plan.codec = avcodec_find_encoder_by_name(codec.c_str());
  if (!plan.codec || plan.codec->type != AVMEDIA_TYPE_VIDEO) {
    plan.codec = nullptr;
    return plan;
  }
  const EncoderDefaults* defaults = DefaultsOf(plan.codec);
  if (defaults) {
    plan.pixelFormat = rendered == SampleType::k8 ? defaults->shallow : defaults->deep;
    plan.defaultQuality = defaults->defaultQuality;
    plan.options = defaults->options;
    if (defaults->scale != Scale::kNone) {
      plan.crf = defaults->scale == Scale::kCrf;
      plan.quality = QualityScale{plan.crf ? "CRF" : "qscale", defaults->low, defaults->high};
    }
  } else {
    plan.pixelFormat = BestFormatOf(plan.codec, rendered);
    plan.quality = CrfOf(plan.codec);
    plan.crf = plan.quality.has_value();
    if (!plan.quality) plan.quality = QualityScale{"qscale", kQscaleLow, kQscaleHigh};
  }
  plan.colour = TagsFor(plan.pixelFormat, width, height);
  return plan;
}

}  // namespace cli
