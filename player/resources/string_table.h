// The player's string table, and the filter of its open-file dialog.
#pragma once

namespace resources {

// The text of string `id`; null when the table has none.
const char* LoadPlayerString(unsigned id);

// Open-file dialog filter for recordings ("|" separates description and patterns).
inline constexpr const char kRecordingFileFilter[] = "QVR File (*.qvr;*.asf)|*.qvr;*.asf|";

} // namespace resources
