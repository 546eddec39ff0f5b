// What the fuzz targets share: a scratch folder in memory for the input file and the
// outputs, emptied after every input and removed at exit, and message boxes answered
// at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Makes the scratch folder (with an "out" folder in it) once; quiets standard output.
void Initialize();
// The input written to "input.qvr" in the scratch folder; its path.
const std::string& WriteInput(const uint8_t* data, size_t size);
const std::string& OutputFolder();
// Removes every file in the output folder.
void EmptyOutput();

} // namespace fuzz
