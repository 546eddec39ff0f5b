// The MPEG-4 video decoder module: one class, the Quenlo MPEG-4 Video Decoder, in the
// template table through which the runtime creates it and quenlo-regsvr registers it (the
// entry points over the table are quenlo_filter_module_exports').
#include "platform/codecpack/mpeg4_decoder.h"
#include "platform/media/module_entry.h"

#include <iterator>

namespace {

#define MPEG4_INPUT(i)                                                                             \
    { &MEDIATYPE_Video, &kMpeg4Subtypes[i] }
const AMOVIESETUP_MEDIATYPE sudInputTypes[] = {
    MPEG4_INPUT(0),  MPEG4_INPUT(1),  MPEG4_INPUT(2),  MPEG4_INPUT(3),  MPEG4_INPUT(4),
    MPEG4_INPUT(5),  MPEG4_INPUT(6),  MPEG4_INPUT(7),  MPEG4_INPUT(8),  MPEG4_INPUT(9),
    MPEG4_INPUT(10), MPEG4_INPUT(11), MPEG4_INPUT(12), MPEG4_INPUT(13),
};
#undef MPEG4_INPUT
static_assert(sizeof(sudInputTypes) / sizeof(sudInputTypes[0]) == kMpeg4SubtypeCount);

const AMOVIESETUP_MEDIATYPE sudOutputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_YV12},
};

const AMOVIESETUP_PIN sudPins[] = {
    {L"In", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr,
     static_cast<UINT>(std::size(sudInputTypes)), sudInputTypes},
    {L"Out", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr,
     static_cast<UINT>(std::size(sudOutputTypes)), sudOutputTypes},
};

const AMOVIESETUP_FILTER sudMpeg4Decoder = {&CLSID_QuenloMpeg4Decoder, kMpeg4DecoderName,
                                            MERIT_NORMAL, static_cast<UINT>(std::size(sudPins)),
                                            sudPins};

} // namespace

CFactoryTemplate g_Templates[] = {
    {kMpeg4DecoderName, &CLSID_QuenloMpeg4Decoder, Mpeg4Decoder::CreateInstance, nullptr,
     &sudMpeg4Decoder},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
