/*
 * Vets an address, then hands it to the installed opener or, without one, to the desktop.
 * ShellExecute and OpenUrl share the test in IsOpenableUrl, so both accept the same addresses. The
 * opener slot is guarded by a mutex and copied out before the call, so an opener may itself call
 * SetUrlOpener.
 */
#include "platform/ui/shell.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <cstring>
#include <mutex>

namespace ui {
namespace {

std::mutex g_openerMutex;
UrlOpener g_opener;

bool OpenWithDesktop(const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

} // namespace

UrlOpener SetUrlOpener(UrlOpener opener) {
    std::lock_guard lock(g_openerMutex);
    UrlOpener previous = std::move(g_opener);
    g_opener = std::move(opener);
    return previous;
}

bool IsOpenableUrl(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // Text without a scheme, such as "notes.txt", parses as a relative URL and stops here.
    if (!parsed.isValid() || parsed.isRelative()) {
        return false;
    }
    const QString scheme = parsed.scheme(); // QUrl keeps schemes in lower case
    if (scheme == QLatin1String("file")) {
        return parsed.isLocalFile();
    }
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !parsed.host().isEmpty();
}

bool OpenUrl(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        return false;
    }
    UrlOpener opener;
    {
        std::lock_guard lock(g_openerMutex);
        opener = g_opener;
    }
    return opener ? opener(url) : OpenWithDesktop(url);
}

} // namespace ui

HINSTANCE ShellExecute(HWND, const char* verb, const char* file, const char*, const char*, int) {
    const auto answer = [](intptr_t value) { return reinterpret_cast<HINSTANCE>(value); };
    // Tested before OpenUrl, whose false would not tell an unsuitable address (31) from a failed
    // opener (5). A null verb counts as "open".
    if ((verb && std::strcmp(verb, "open") != 0) || !file || !ui::IsOpenableUrl(file)) {
        return answer(SE_ERR_NOASSOC);
    }
    return answer(ui::OpenUrl(file) ? 42 : SE_ERR_ACCESSDENIED);
}
