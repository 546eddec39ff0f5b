// Writing a snapshot picture: the decoded frame converted to 24-bit BGR and written as a
// BMP file, or re-encoded as JPEG through CPicConver. A picture is written whole or not
// at all: when anything fails no file is left behind and the caller learns why.
#pragma once

#include "platform/media/media_type.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace snapshot {

// What the writer needs of the frames' media type.
struct FrameFormat {
    GUID subtype{};
    LONG width = 0;
    LONG height = 0; // rows; a top-down format's negative height is given as positive
};

// The format of `type` when it is video in a whole VIDEOINFOHEADER; nothing otherwise.
std::optional<FrameFormat> ReadFrameFormat(const AM_MEDIA_TYPE& type);

// True when a frame of `format` with `length` bytes at `frame` can be converted: its
// subtype has a conversion, its size is sane and the buffer holds a whole frame.
bool CanConvert(const FrameFormat& format, const uint8_t* frame, LONG length);

// The file's bytes: the BMP, or the JPEG made from it (empty when it cannot be encoded).
std::vector<uint8_t> EncodePicture(const FrameFormat& format, const uint8_t* frame, bool jpeg);

// Writes the picture of a frame CanConvert accepted to `path`, replacing a file there.
// False with `error` (a sentence for the user) when it could not be written.
bool WriteSnapshot(const std::wstring& path, bool jpeg, const FrameFormat& format,
                   const uint8_t* frame, std::string* error);

} // namespace snapshot
