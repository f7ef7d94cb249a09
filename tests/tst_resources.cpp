// The embedded icons and catalogues, the catalogue chosen for each locale, and
// the window's texts in every language, and Qt's own texts beside them.

#include "guitestsupport.h"
#include "startup.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QResource>
#include <QTranslator>

namespace {

// Checks the embedded icons and translation catalogues, first as raw resources and then through a
// running MainWindow. The catalogue tests look texts up in a QTranslator directly, while the
// window tests install translators in the application, build a window and read its texts back.
// This list of source texts drives the completeness check, which asks each catalogue for every
// entry. Installed translators are shared by the whole program, so a test that adds them takes
// them out again before the next one expects English.
const QStringList SourceTexts = {
    "&File", "&Edit", "&View", "&Help", "File", "Edit", "View", "Help", "&Open...", "Save &As...", "E&xit", "U&ndo",
    "&Redo", "&Clear Selection", "&Velmend", "&Zoom In", "&Normal View", "&Zoom Out", "&About",
    "Open an existing file", "Save the image under a new name", "Exit the application", "Undo the last action",
    "Redo the previously undone action", "Clear Selection", "Velmend", "Zoom In", "Normal View", "Zoom Out",
    "Show the application's About box", "Show the application's Help", "Marker size", "Velmending...", "Cancel",
    "Ready", "File loaded", "File saved", "Open Image", "Save As",
    "Images (*jpg *.jpeg *.bmp *.png *.gif);;All files (*.*)", "Cannot read file %1.", "Cannot write file %1.",
    "The image has been modified.\nDo you want to save your changes?", "Yes", "No",
    "File saved without the photo's metadata", "Velmend &Multi-Scale", "Fill large areas keeping their structure",
    "Fit to &Window", "Fit the image to the window", "Zoom", "%1 %"};
// Picked by position, counted from 0, as is the question below. Inserting a text before either one
// shifts it, so new texts belong at the end of the list or the two numbers must follow.
const QString Filter = SourceTexts[39];
const QString Modified = SourceTexts[42];

// Asks the given translator itself, without installing it. An unknown text gives an empty string
// here, whereas QCoreApplication::translate would fall back to the source text and hide the gap.
QString translated(const QTranslator &translator, const QString &source)
{
    return translator.translate("MainWindow", source.toUtf8().constData());
}

// Collects the labels first and then the buttons, so two windows can be compared as plain lists.
// The window must have a dialog named aboutDlg, since the pointer is used unchecked.
QStringList aboutTexts(MainWindow *window)
{
    QStringList texts;
    auto *about = window->findChild<QDialog *>(QStringLiteral("aboutDlg"));
    for (QLabel *label : about->findChildren<QLabel *>())
        texts << label->text();
    for (QPushButton *button : about->findChildren<QPushButton *>())
        texts << button->text();
    return texts;
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void icons_data();
    void icons();
    void catalogues_data();
    void catalogues();
    void catalogueChoice_data();
    void catalogueChoice();
    void windowTexts_data();
    void windowTexts();
    void qtTexts_data();
    void qtTexts();
};

void TestResources::icons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    for (const char *name : {"open", "save", "undo", "redo", "clear", "velmend", "velmend-multiscale", "zoom-in",
                             "normal-view", "zoom-out", "fit-to-window", "information", "help", "exclude"})
        QTest::newRow(name) << QString::fromLatin1(name) << 32;
    // The one picture that is 128 pixels wide and high; the others are 32.
    QTest::newRow("velmend-icon") << QStringLiteral("velmend-icon") << 128;
}

void TestResources::icons()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    const QString path = QStringLiteral(":/img/%1.png").arg(name);
    const QImage image(path);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // drawn on a transparent ground
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Reads the raw file, because a decoded QImage no longer tells how the PNG was stored. The 8
    // byte signature, the chunk's length and type, and two 4 byte dimensions put the bit depth at
    // 8 + 8 + 8 = 24, and the interlace byte at 28 is the last one needed.
    const QByteArray header = file.read(29);
    QCOMPARE(int(header[24]), 8); // bit depth
    QCOMPARE(int(header[25]), 6); // colour type: RGBA
    QCOMPARE(int(header[28]), 0); // not interlaced
    QCOMPARE(QResource(path).compressionAlgorithm(), QResource::NoCompression);
}

void TestResources::catalogues_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("rows"); // modified question, filter, read error, Open, Velmend, progress
    QTest::newRow("fr") << "fr"
                        << QStringList{"L'image à été modifiée, voulez vous l'enregistrer?",
                                       "Images (*jpg *.jpeg *.bmp *.png *.gif);;Tous les Fichiers (*.*)",
                                       "Impossible de lire le fichier %1.", "&Ouvrir\u2026", "&Transforme",
                                       "Transformer..."};
    QTest::newRow("de") << "de"
                        << QStringList{"Das Bild wurde geändert.\nMöchten Sie die Änderungen speichern?",
                                       "Bilder (*jpg *.jpeg *.bmp *.png *.gif);;Alle Dateien (*.*)",
                                       "Kann die Datei %1 nicht lesen.", "&Öffnen...", "&Velmend", "Velmending..."};
    // The empty second entry says that this catalogue has no translation of the filter; the
    // comparison in the test holds it to that.
    QTest::newRow("ru") << "ru"
                        << QStringList{"Изображение было изменено.\nХотите сохранить изменения?", QString(),
                                       "Невозможно прочитать файл %1.", "&Открыть...", "&Обработать",
                                       "Обработка..."};
    QTest::newRow("nb_NO") << "nb_NO"
                           << QStringList{"Bildet er endret.\nØnsker du å lagre?",
                                          "Bilder (*jpg *.jpeg *.bmp *.png *.gif);;Alle filer (*.*)",
                                          "Kan ikke lese fil %1.", "&Åpne...", "&Velmend", "Velmending..."};
}

void TestResources::catalogues()
{
    QFETCH(QString, language);
    QFETCH(QStringList, rows);
    const QString path = QStringLiteral(":/translations/velmend_%1.qm").arg(language);
    QCOMPARE(QResource(path).compressionAlgorithm(), QResource::NoCompression);
    QTranslator translator;
    QVERIFY(translator.load(path));
    // Must keep the order of the entries in each row above, as the loop pairs them by index.
    const QStringList sources = {Modified, Filter, "Cannot read file %1.", "&Open...", "&Velmend", "Velmending..."};
    for (int i = 0; i < sources.size(); ++i)
        QCOMPARE(translated(translator, sources[i]), rows[i]);
    for (const QString &source : SourceTexts) {
        const QString text = translated(translator, source);
        if (language == QLatin1String("ru") && source == Filter)
            continue; // Russian users see the English filter
        // An entry missing from the catalogue or left without a translation comes back empty and
        // is named in the message.
        QVERIFY2(!text.isEmpty(), qPrintable(source));
        // The placeholder takes a file name or a number at run time. If a translation dropped it,
        // the value would vanish from the text; if it stood there twice, the value would appear
        // twice.
        if (source.contains(QLatin1String("%1")))
            QCOMPARE(text.count(QLatin1String("%1")), 1);
        // In a menu text the ampersand marks the access key, so a translation needs exactly one.
        if (source.contains(QLatin1Char('&')) && source != Modified)
            QCOMPARE(text.count(QLatin1Char('&')), 1);
    }
    // The Edit menu's entries keep distinct access keys.
    QSet<QChar> keys;
    for (const char *source : {"U&ndo", "&Redo", "&Clear Selection", "&Velmend", "Velmend &Multi-Scale"}) {
        const QString text = translated(translator, QLatin1String(source));
        // Takes the letter after the ampersand, for example "а" from "&Annuler" or "т" from
        // "О&тменить", in lower case because access keys ignore case. The loop above has already
        // made sure of the ampersand; without one, indexOf would give -1 and the first letter
        // would be taken.
        const QChar key = text.at(text.indexOf(QLatin1Char('&')) + 1).toLower();
        QVERIFY2(!keys.contains(key), qPrintable(text));
        keys.insert(key);
    }
}

void TestResources::catalogueChoice_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("file"); // translation of "&File", empty when English
    QTest::newRow("fr_FR") << "fr_FR" << "&Fichier";
    QTest::newRow("fr_CA") << "fr_CA" << "&Fichier";
    // French as spoken in other countries shares the one French catalogue, and Austrian German
    // likewise takes the German one.
    QTest::newRow("fr_BE") << "fr_BE" << "&Fichier";
    QTest::newRow("de_AT") << "de_AT" << "&Datei";
    QTest::newRow("ru_RU") << "ru_RU" << "&Файл";
    QTest::newRow("nb_NO") << "nb_NO" << "&Fil";
    QTest::newRow("en_US") << "en_US" << "";
    QTest::newRow("it_IT") << "it_IT" << "";
    // Nynorsk gets English although a Bokmål catalogue exists: the two are separate languages
    // here.
    QTest::newRow("nn_NO") << "nn_NO" << "";
}

void TestResources::catalogueChoice()
{
    QFETCH(QString, locale);
    QFETCH(QString, file);
    QTranslator translator;
    // The return value must agree with the text: where no catalogue is loaded, the translator
    // stays empty and the lookup below gives an empty string, as the row expects.
    QCOMPARE(Startup::loadCatalogue(translator, QLocale(locale)), !file.isEmpty());
    QCOMPARE(translated(translator, QStringLiteral("&File")), file);
}

void TestResources::windowTexts_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("menus");
    QTest::addColumn<QString>("undo");
    QTest::addColumn<QString>("progress");
    QTest::newRow("fr_CA") << "fr_CA" << QStringList{"&Fichier", "É&dition", "&Affichage", "A&ide"} << "&Annuler"
                           << "Transformer...";
    QTest::newRow("de_AT") << "de_AT" << QStringList{"&Datei", "&Bearbeiten", "&Ansicht", "&Hilfe"}
                           << "&Rückgängig" << "Velmending...";
    QTest::newRow("ru_RU") << "ru_RU" << QStringList{"&Файл", "&Правка", "&Вид", "&Справка"} << "О&тменить"
                           << "Обработка...";
    QTest::newRow("nb_NO") << "nb_NO" << QStringList{"&Fil", "&Rediger", "&Vis", "&Hjelp"} << "&Angre"
                           << "Velmending...";
    QTest::newRow("it_IT") << "it_IT" << QStringList{"&File", "&Edit", "&View", "&Help"} << "U&ndo"
                           << "Velmending...";
}

void TestResources::windowTexts()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, menus);
    QFETCH(QString, undo);
    QFETCH(QString, progress);
    QStringList englishAbout;
    {
        // Has to come before the translator is installed, to record the English texts. The scope
        // destroys this window before the translated one is built.
        WindowFixture english;
        englishAbout = aboutTexts(english.window);
    }
    QTranslator translator;
    // The result is not checked, because it_IT has no catalogue. Its empty translator is installed
    // all the same and the window must then show the source texts.
    Startup::loadCatalogue(translator, QLocale(locale));
    QCoreApplication::installTranslator(&translator);
    {
        // Built after the installation so that its texts are looked up in the new language, and
        // destroyed before the translator is removed.
        WindowFixture f;
        QStringList titles;
        for (QAction *action : f.window->menuBar()->actions())
            if (!action->isSeparator())
                titles << action->text();
        QCOMPARE(titles, menus);
        QCOMPARE(f.action("undoAct")->text(), undo);
        QCOMPARE(f.child<QProgressDialog>("progressDialog")->labelText(), progress);
        QCOMPARE(aboutTexts(f.window), englishAbout); // never translated
    }
    QCoreApplication::removeTranslator(&translator);
}

void TestResources::qtTexts_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("fitKey"); // Fit to Window's key as the menu shows it
    QTest::newRow("fr_FR") << "fr_FR" << "Annuler" << "Ctrl+0";
    QTest::newRow("de_DE") << "de_DE" << "Abbrechen" << "Strg+0";
    QTest::newRow("ru_RU") << "ru_RU" << "Отмена" << "Ctrl+0";
}

void TestResources::qtTexts()
{
    QFETCH(QString, locale);
    QFETCH(QString, cancel);
    QFETCH(QString, fitKey);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt names its catalogues by language, so "fr_FR" is cut to "fr" and gives qtbase_fr.qm. They
    // belong to the Qt installation and not to this program, hence a skip instead of a failure
    // where they are absent.
    if (!QFileInfo::exists(folder + QStringLiteral("/qtbase_%1.qm").arg(QLocale(locale).name().section('_', 0, 0))))
        QSKIP(qPrintable(QStringLiteral("Qt's catalogues are not installed in %1 (qt6-translations-l10n)").arg(folder)));
    QTranslator own;
    QTranslator qt;
    QVERIFY(Startup::loadCatalogue(own, QLocale(locale)));
    QVERIFY(Startup::loadQtCatalogue(qt, QLocale(locale)));
    QCoreApplication::installTranslator(&own);
    // Qt asks the translator installed last first, so Qt's catalogue is searched before the
    // program's own.
    QCoreApplication::installTranslator(&qt);
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
    {
        WindowFixture f;
        // NativeText writes the modifier's name in the current language, which is why the German
        // row expects Strg where the others have Ctrl.
        QCOMPARE(f.action("fitToWindowAct")->shortcut().toString(QKeySequence::NativeText), fitKey);
        // The program's own texts still come from its catalogue.
        QCOMPARE(f.action("fitToWindowAct")->text(), own.translate("MainWindow", "Fit to &Window"));
    }
    QCoreApplication::removeTranslator(&qt);
    QCoreApplication::removeTranslator(&own);
    // Without them Qt speaks English again.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

// Windows and dialogs need a full application object, so the variant without a GUI would not do
// here.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
