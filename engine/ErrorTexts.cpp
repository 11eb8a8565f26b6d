#include "engine/ErrorTexts.h"

#include <QCoreApplication>
#include <QString>

namespace vemlis {

namespace {

// The reason in the user's language (English unless a translation is installed).
std::string said(const char* english, const QString& first = {}, const QString& second = {}) {
    QString text = QCoreApplication::translate("HttpError", english);
    if (!first.isNull()) text = text.arg(first);
    if (!second.isNull()) text = text.arg(second);
    return text.toStdString();
}

}  // namespace

std::string reasonOf(const HttpError& error) {
    const QString code = QString::number(error.status);
    switch (error.kind) {
        case HttpError::Kind::status:
            if (error.status == 404 || error.status == 410)
                return said(QT_TRANSLATE_NOOP("HttpError", "File not found on the server (%1)"), code);
            if (error.status == 407)
                return said(QT_TRANSLATE_NOOP("HttpError", "The proxy asks for a user name and password (407): give them "
                                                           "in its address, as in http_proxy=http://user:password@host:port"));
            if (error.status == 429 || error.status == 503)
                return said(QT_TRANSLATE_NOOP("HttpError", "The server is busy (%1)"), code);
            if (error.status >= 500) return said(QT_TRANSLATE_NOOP("HttpError", "Server error %1"), code);
            return said(QT_TRANSLATE_NOOP("HttpError", "The server refused the file (%1)"), code);
        case HttpError::Kind::stalled: return said(QT_TRANSLATE_NOOP("HttpError", "No answer from the server"));
        case HttpError::Kind::cutShort: return said(QT_TRANSLATE_NOOP("HttpError", "Connection lost"));
        case HttpError::Kind::brokenOff: return said(QT_TRANSLATE_NOOP("HttpError", "Stopped"));
        case HttpError::Kind::tooLarge: return said(QT_TRANSLATE_NOOP("HttpError", "The answer is too large"));
        case HttpError::Kind::changed: return said(QT_TRANSLATE_NOOP("HttpError", "The file changed on the server"));
        case HttpError::Kind::wrongRange:
            return said(QT_TRANSLATE_NOOP("HttpError", "The server sent another part of the file than asked for"));
        case HttpError::Kind::rangesIgnored:
            return said(QT_TRANSLATE_NOOP("HttpError", "The server sends the whole file instead of a part"));
        case HttpError::Kind::encoded:
            return said(QT_TRANSLATE_NOOP("HttpError", "The server sent the file compressed (%1)"), QString::fromUtf8(error.what()));
        case HttpError::Kind::certificate:
            return said(QT_TRANSLATE_NOOP("HttpError", "Secure connection to %1 failed: %2"), QString::fromStdString(error.host),
                        QString::fromUtf8(error.what()));
        case HttpError::Kind::redirect:
            return said(QT_TRANSLATE_NOOP("HttpError", "The server sent the download to an address that is not allowed"));
        case HttpError::Kind::notFound:
            return said(QT_TRANSLATE_NOOP("HttpError", "Server %1 not found"), QString::fromStdString(error.host));
        case HttpError::Kind::refused:
            return said(QT_TRANSLATE_NOOP("HttpError", "No server answers at %1"), QString::fromStdString(error.host));
        case HttpError::Kind::network: break;
    }
    return said(QT_TRANSLATE_NOOP("HttpError", "Connection lost"));
}

}  // namespace vemlis
