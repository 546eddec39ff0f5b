#include "platform/ui/url_paths.h"

namespace ui::detail {

std::string LocalPathBytes(const QUrl& url) {
    if (!url.isLocalFile()) {
        return {};
    }
    // A file on another host keeps the form toLocalFile gives it ("//host/path").
    if (!url.host().isEmpty() && url.host() != QStringLiteral("localhost")) {
        return url.toLocalFile().toStdString();
    }
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return std::string(path.constData(), static_cast<size_t>(path.size()));
}

} // namespace ui::detail
