#include "mainwindow.h"
#include "startup.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(velmend);
    QApplication app(argc, argv);
    Startup::configureApplication();

    // Declared after the application, so it is destroyed first. Without a
    // catalogue for the system's language the interface stays English.
    QTranslator translator;
    Startup::loadCatalogue(translator, QLocale::system());
    QCoreApplication::installTranslator(&translator);
    // Qt's own texts (dialog buttons, key names) in the same language.
    QTranslator qtTranslator;
    Startup::loadQtCatalogue(qtTranslator, QLocale::system());
    QCoreApplication::installTranslator(&qtTranslator);

    // Deletes itself when closed.
    auto *window = new MainWindow;
    window->showMaximized();
    Startup::openFromArguments(*window, QCoreApplication::arguments());
    return app.exec();
}
