// The platform's built-in source-side filters: the file source, the MS ADPCM decoder and
// the sample grabber, creatable by class id and known to the graph with their mapper
// data (the decoder at MERIT_NORMAL, so that Render puts it between a WAV source and an
// audio renderer; the grabber at MERIT_DO_NOT_USE, so that it is only used on purpose).
#pragma once

namespace media {

void RegisterSourceFilters();

} // namespace media
