// What the main dialog keeps of the loaded files and of the prepared recording.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDXGraph;

// One loaded file, in the order of the file list.
struct PlaylistEntry {
    int32_t setIndex = -1; // index of its prepared recording in the dialog's sets; -1 none
    uint8_t opened = 0;    // 1 once it has been opened
    std::wstring path;     // as the user chose it
};

// A prepared recording and its graphs.
struct RecordingSet {
    uint8_t singlePane = 0;         // 1: shown in the one large pane
    uint8_t channelMask = 0;        // bit c-1: channel c has a playable graph
    std::vector<CDXGraph*> graphs;  // one per playable channel file, in slot order; owned
    CDXGraph* audioGraph = nullptr; // owned; null without an audio track
};
