/*
 * Prepares the application's names, image limits and translations, and turns the command line into
 * a first file to open. The names must be set before settings are read, since a default QSettings
 * finds its storage by them. The catalogue loaders only fill the translator they are given;
 * installing it is the caller's part.
 */
#include "startup.h"

#include "imagefile.h"
#include "mainwindow.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QUrl>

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

bool loadQtCatalogue(QTranslator &translator, const QLocale &locale)
{
    return translator.load(QStringLiteral("qtbase_") + locale.name(),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString fileToOpen(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("file"), QString());
    // Unknown options are not ours to refuse; the file is still opened.
    parser.parse(arguments);
    // The parser skips the first argument as the program's name; of several files only the first
    // is used.
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return QString();
    // A plain path has no file scheme and is returned unchanged, while a file URL is decoded, %20
    // becoming a space.
    const QUrl url(files.first());
    return url.isLocalFile() ? url.toLocalFile() : files.first();
}

void openFromArguments(MainWindow &window, const QStringList &arguments)
{
    const QString file = fileToOpen(arguments);
    if (!file.isEmpty())
        window.loadFile(file);
}

} // namespace Startup
