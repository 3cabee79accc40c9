/*
 * Checks an address against a short list of schemes before handing it to the desktop, and reports
 * a refusal or a failed handover as a message.
 */
#include "shell/open_url.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace nomeva::shell {

namespace {
QUrl toUrl(std::string_view text)
{
    return QUrl(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
}
} // namespace

bool isOpenableUrl(std::string_view text)
{
    const QUrl url = toUrl(text);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https")
        return !url.host().isEmpty();
    // These schemes keep their address in the path and have no host, so a bare "tel:" is refused.
    return (scheme == "mailto" || scheme == "tel") && !url.path().isEmpty();
}

std::string openUrl(std::string_view text)
{
    if (!isOpenableUrl(text))
        return "Questo collegamento non può essere aperto: sono ammessi solo indirizzi web, email e telefono.";
    if (!QDesktopServices::openUrl(toUrl(text)))
        return "Non è stato possibile aprire il collegamento.";
    return {};
}

} // namespace nomeva::shell
