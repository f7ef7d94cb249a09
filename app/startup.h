#ifndef STARTUP_H
#define STARTUP_H

#include <QString>
#include <QStringList>

class MainWindow;
class QLocale;
class QTranslator;

// What the program sets up before its window exists, and what it asks of the
// window first; tests use the same.
namespace Startup {

// Names the application and its organisation, ties its windows to the desktop
// entry, and lets large photos open.
void configureApplication();

// Loads into translator the catalogue for locale ("velmend_" and the locale's
// name, cut back at "_" until a catalogue is found). False when none fits.
bool loadCatalogue(QTranslator &translator, const QLocale &locale);

// Loads into translator Qt's own catalogue for locale ("qtbase_" and the locale's
// name, from Qt's translations folder): the texts of its dialogs, buttons and key
// names. False when it is not installed there.
bool loadQtCatalogue(QTranslator &translator, const QLocale &locale);

// The file named on the command line (`velmend FILE`, as a file manager starts
// it), or an empty string. The toolkit's own options are gone from arguments by
// then; a file: URL is taken as the local file it names.
QString fileToOpen(const QStringList &arguments);

// Opens the file named on the command line, if any, as File > Open would.
void openFromArguments(MainWindow &window, const QStringList &arguments);

} // namespace Startup

#endif
