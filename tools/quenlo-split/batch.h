// quenlo-split's batch form: several recordings, each split into DIR/<recording name>/
// by a process of its own, N at a time, with a progress line per recording on a
// terminal and a plain summary otherwise; --json prints one record per output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BatchOptions {
    std::vector<std::string> recordings;
    std::string folder;
    int jobs = 0; // 0: one per core
    int32_t sync = -1;
    bool force = false;
    bool json = false;
};

// Answers the program's exit status: 0 when every recording split, else 1.
int RunBatch(const BatchOptions& options);

// One output of a split as a JSON object on one line.
struct QvrOutputReport;
std::string OutputJson(const std::string& recording, const QvrOutputReport& output);
