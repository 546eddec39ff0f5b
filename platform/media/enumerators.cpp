/*
 * Fetches pins and media types for CEnum, giving the caller a counted reference to a pin or its
 * own copy of a type.
 */
#include "platform/media/enumerators.h"

#include "platform/media/base_filter.h"
#include "platform/media/base_pin.h"

namespace media {

Fetched PinItems::Fetch(CBaseFilter* filter, int position, IPin** pin) {
    if (!Exists(filter, position))
        return Fetched::End;
    CBasePin* found = filter->GetPin(position);
    if (!found)
        return Fetched::Gap;
    // GetPin hands out a bare pointer, so the caller's reference is added here.
    found->AddRef();
    *pin = found;
    return Fetched::Item;
}

bool PinItems::Exists(CBaseFilter* filter, int position) {
    return position < filter->GetPinCount();
}

LONG PinItems::Version(CBaseFilter* filter) {
    return filter->GetPinVersion();
}

Fetched MediaTypeItems::Fetch(CBasePin* pin, int position, AM_MEDIA_TYPE** type) {
    CMediaType offered;
    if (pin->GetMediaType(position, &offered) != S_OK)
        return Fetched::End;
    *type = CreateMediaType(&offered);
    // A type that cannot be copied for want of memory ends the list just as a missing one does.
    return *type ? Fetched::Item : Fetched::End;
}

bool MediaTypeItems::Exists(CBasePin* pin, int position) {
    CMediaType offered;
    return pin->GetMediaType(position, &offered) == S_OK;
}

LONG MediaTypeItems::Version(CBasePin* pin) {
    return pin->GetMediaTypeVersion();
}

} // namespace media
