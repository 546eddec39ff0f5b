// Inside platform/ui only: the path a local file URL names, as bytes.
#pragma once

#include <QUrl>

#include <string>

namespace ui::detail {

// File names are bytes here and need not be UTF-8 (Latin-1 names from old media are
// common); a file manager percent-encodes such bytes in the URLs it drops, and
// QUrl::toLocalFile would replace them. Empty for a URL that names no local file.
std::string LocalPathBytes(const QUrl& url);

} // namespace ui::detail
