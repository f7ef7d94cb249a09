#include "startup.h"

#include "imagefile.h"

#include <QGuiApplication>
#include <QLocale>
#include <QTranslator>

namespace Startup {

void configureApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Velmend"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    // Window titles then read "photo.jpg* — Velmend".
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmend"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmend"));
    ImageFile::allowLargeImages();
}

bool loadCatalogue(QTranslator &translator, const QLocale &locale)
{
    return translator.load(QStringLiteral("velmend_") + locale.name(), QStringLiteral(":/translations"));
}

} // namespace Startup
