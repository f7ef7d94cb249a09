#include "imagefile.h"
#include "mainwindow.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(velmend);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmend"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    // Ties the windows to the installed launcher entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmend"));
    ImageFile::allowLargeImages();

    // Declared after the application, so it is destroyed first.
    QTranslator translator;
    (void)translator.load(QStringLiteral("velmend_") + QLocale::system().name(), QStringLiteral(":/translations"));
    QCoreApplication::installTranslator(&translator);

    // Deletes itself when closed.
    auto *window = new MainWindow;
    window->showMaximized();
    return app.exec();
}
