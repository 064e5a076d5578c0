// The header OpenImageIO keeps for an open image file: size, data window,
// channels, sample type and metadata.
#pragma once

#include <OpenImageIO/imageio.h>

namespace cli {

// A reader's header of its current image, copied out as the reader gives it.
inline OIIO::ImageSpec HeaderOf(OIIO::ImageInput& in) {
  OIIO::ImageSpec header;
  in.seek_subimage(in.current_subimage(), in.current_miplevel(), header);
  return header;
}

namespace detail {
// A writer keeps what it made of the header given to open (the sample type it
// narrowed to, the tiles it chose) in the record of its base class, which a
// member pointer formed through a derived class reaches.
struct WrittenHeader : OIIO::ImageOutput {
  static constexpr OIIO::ImageSpec OIIO::ImageOutput::*kRecord = &WrittenHeader::m_spec;
};
}  // namespace detail

// What an open writer made of the header given to it.
inline const OIIO::ImageSpec& HeaderOf(const OIIO::ImageOutput& out) {
  return out.*detail::WrittenHeader::kRecord;
}

}  // namespace cli
