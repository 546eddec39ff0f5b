// Result codes of the media graph (facility ITF, the values the graph's clients test).
#pragma once

#include "platform/com/hresult.h"

namespace media::detail {
// Sets the severity bit and facility 4 (ITF) above the code: 0x203 becomes 0x80040203, which is
// negative as an HRESULT, so FAILED holds. The code is not masked and must fit in the low 16 bits,
// or it would alter the facility.
constexpr HRESULT Failure(uint32_t code) {
    return static_cast<HRESULT>(0x80040000u | code);
}
// The same facility with the severity bit clear: 0x103 becomes 0x00040103. SUCCEEDED holds for it
// although it differs from S_OK, so callers that care must compare with S_OK or with the code
// itself.
constexpr HRESULT Success(uint32_t code) {
    return static_cast<HRESULT>(0x00040000u | code);
}
} // namespace media::detail

inline constexpr HRESULT NOERROR = S_OK;

// The answer of a pin's GetMediaType past its last type. As a success code it passes a FAILED
// test, so a loop over the types has to run while the result is S_OK, as MediaTypeItems does.
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = media::detail::Success(0x103);
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = media::detail::Failure(0x200);
inline constexpr HRESULT VFW_E_INVALIDSUBTYPE = media::detail::Failure(0x201);
inline constexpr HRESULT VFW_E_NEED_OWNER = media::detail::Failure(0x202);
// CEnum answers this once the version of its owner differs from the one it noted; Reset takes the
// new version and clears the condition.
inline constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = media::detail::Failure(0x203);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = media::detail::Failure(0x204);
inline constexpr HRESULT VFW_E_FILTER_ACTIVE = media::detail::Failure(0x205);
inline constexpr HRESULT VFW_E_NO_TYPES = media::detail::Failure(0x206);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = media::detail::Failure(0x207);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = media::detail::Failure(0x208);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = media::detail::Failure(0x209);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = media::detail::Failure(0x20A);
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = media::detail::Failure(0x20B);
inline constexpr HRESULT VFW_E_BUFFER_NOTSET = media::detail::Failure(0x20C);
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = media::detail::Failure(0x20D);
inline constexpr HRESULT VFW_E_BADALIGN = media::detail::Failure(0x20E);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = media::detail::Failure(0x20F);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = media::detail::Failure(0x210);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = media::detail::Failure(0x211);
inline constexpr HRESULT VFW_E_SIZENOTSET = media::detail::Failure(0x212);
inline constexpr HRESULT VFW_E_NO_CLOCK = media::detail::Failure(0x213);
inline constexpr HRESULT VFW_E_NO_SINK = media::detail::Failure(0x214);
inline constexpr HRESULT VFW_E_NO_INTERFACE = media::detail::Failure(0x215);
inline constexpr HRESULT VFW_E_NOT_FOUND = media::detail::Failure(0x216);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = media::detail::Failure(0x217);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = media::detail::Failure(0x218);
inline constexpr HRESULT VFW_E_CHANGING_FORMAT = media::detail::Failure(0x219);
inline constexpr HRESULT VFW_E_STATE_CHANGED = media::detail::Failure(0x223);
inline constexpr HRESULT VFW_E_NOT_STOPPED = media::detail::Failure(0x224);
inline constexpr HRESULT VFW_E_NOT_PAUSED = media::detail::Failure(0x225);
inline constexpr HRESULT VFW_E_NOT_RUNNING = media::detail::Failure(0x226);
inline constexpr HRESULT VFW_E_WRONG_STATE = media::detail::Failure(0x227);
inline constexpr HRESULT VFW_E_START_TIME_AFTER_END = media::detail::Failure(0x228);
inline constexpr HRESULT VFW_E_INVALID_RECT = media::detail::Failure(0x229);
// The file source pin's answer to any type other than the one its stream carries.
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = media::detail::Failure(0x22A);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED = media::detail::Failure(0x22B);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED_EOS = media::detail::Failure(0x22C);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = media::detail::Failure(0x22D);
// Shares the number 0x22D with the failure above; only the severity bit tells them apart:
// 0x0004022D here, 0x8004022D there. Comparing the low 16 bits alone would confuse the two.
inline constexpr HRESULT VFW_S_DUPLICATE_NAME = media::detail::Success(0x22D);
inline constexpr HRESULT VFW_E_TIMEOUT = media::detail::Failure(0x22E);
inline constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = media::detail::Failure(0x22F);
inline constexpr HRESULT VFW_E_ENUM_OUT_OF_RANGE = media::detail::Failure(0x230);
inline constexpr HRESULT VFW_E_CIRCULAR_GRAPH = media::detail::Failure(0x231);
// A success code, so a caller that tests only for failure does not notice that the state change is
// still under way.
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = media::detail::Success(0x237);
inline constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = media::detail::Failure(0x240);
inline constexpr HRESULT VFW_E_CANNOT_LOAD_SOURCE_FILTER = media::detail::Failure(0x241);
inline constexpr HRESULT VFW_S_PARTIAL_RENDER = media::detail::Success(0x242);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = media::detail::Failure(0x249);
inline constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = media::detail::Failure(0x251);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = media::detail::Failure(0x25F);
inline constexpr HRESULT VFW_E_BUFFER_UNDERFLOW = media::detail::Failure(0x264);
inline constexpr HRESULT VFW_E_NO_TRANSPORT = media::detail::Failure(0x266);
inline constexpr HRESULT VFW_S_NO_STOP_TIME = media::detail::Success(0x270);

// A Win32 error code as a result (facility Win32), as the registration paths report them.
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
// Zero is no error and has to stay S_OK, since the OR would turn it into a failure. Other codes
// keep their low 16 bits under facility 7: ERROR_FILE_NOT_FOUND (2) becomes 0x80070002.
constexpr HRESULT HResultFromWin32(DWORD error) {
    return error == 0 ? S_OK : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}
