// Where the program finds its parts, in the build tree (everything beside the program,
// the modules in ../lib) and in an installation under a prefix (bin/quenlo,
// lib/quenlo/ for the modules, share/quenlo/ for its data).
#pragma once

#include <string>

// NAME beside the program when it is there, else in ../share/quenlo/ when it is there,
// else beside the program (where its absence is then noticed).
std::string ProgramDataFile(const std::string& programFolder, const std::string& name);

// Registers the rotation filter and the MPEG-4 decoder from the program's own modules
// when the user's registry does not name an existing file for them: the first start of
// an installed program. A module that cannot be found or registered is left out; the
// player then says what is missing as it would without it.
void RegisterMissingModules(const std::string& programFolder);
