// Work folders of split recordings and the program's scratch folder: making them and
// removing them without ever following a symbolic link out of the folder.
#pragma once

#include <string>
#include <vector>

// The entries of a folder by full path, sorted by name (dot entries left out).
std::vector<std::string> ListFolderSorted(const std::string& folder);

// Deletes the files directly inside `folder` (sub-folders are left), then the folder
// itself when it is empty. A folder that is a symbolic link is left alone; a link
// inside is removed as a link.
void RemoveWorkFolder(const std::string& folder);

// Deletes everything below `folder`, depth first, then the folder. Links are removed
// as links, never followed; a `folder` that is itself a link is left alone.
void RemoveTreeBelow(const std::string& folder);

// Makes `folder` (mode 0700) unless it exists as a real folder; false when it cannot.
bool MakeFolder(const std::string& folder);
