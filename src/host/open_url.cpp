/*
 * Passes an address to the desktop only if it parses strictly and has one of four schemes.
 */
#include "host/open_url.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace nomeva::host {

bool isOpenableUrl(std::string_view text)
{
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // Web addresses also need a host, so "https:" alone is refused; mailto and tel addresses have
    // none.
    if (scheme == "http" || scheme == "https")
        return !url.host().isEmpty();
    return scheme == "mailto" || scheme == "tel";
}

bool openUrl(std::string_view text)
{
    if (!isOpenableUrl(text))
        return false;
    return QDesktopServices::openUrl(QUrl(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
}

} // namespace nomeva::host
