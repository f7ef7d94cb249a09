#ifndef STARTUP_H
#define STARTUP_H

class QLocale;
class QTranslator;

// What the program sets up before its window exists; tests use the same.
namespace Startup {

// Names the application and its organisation, ties its windows to the desktop
// entry, and lets large photos open.
void configureApplication();

// Loads into translator the catalogue for locale ("velmend_" and the locale's
// name, cut back at "_" until a catalogue is found). False when none fits.
bool loadCatalogue(QTranslator &translator, const QLocale &locale);

} // namespace Startup

#endif
