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

// True for a name the player gives its work folders: "tempFile", a 14-digit time stamp,
// and "-2", "-3" ... when that second's folder existed already.
bool IsWorkFolderName(const std::string& name);

// Removes the work folders that earlier runs left directly in `root` (runs that were
// killed or crashed before they could): real folders with a work folder's name, and the
// files directly inside them. Links are never followed. Call it only while no other
// player runs (with the single-instance lock held). Answers the folders that stay.
std::vector<std::string> RemoveStaleWorkFolders(const std::string& root);

// Makes `folder` (mode 0700) unless it exists as a folder, or as a link to one, which is
// the user's choice of place; false when it cannot.
bool MakeFolder(const std::string& folder);
