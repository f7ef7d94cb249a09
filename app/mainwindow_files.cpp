// Opening and saving images, the unsaved-changes prompt, and drops.

#include "mainwindow.h"

#include "imagefile.h"
#include "maskfile.h"
#include "prompts.h"
#include "roundbutton.h"
#include "scribblearea.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

namespace {

constexpr int StatusMessageTimeout = 2000;
// Long enough to read a message that says something was left out.
constexpr int LongStatusMessageTimeout = 6000;

// A wait cursor while a photo is decoded or encoded on this thread, taken down
// on every way out, before any message box asks for the mouse.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time, and override cursors form a stack, so that
    // could take down one set elsewhere.
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// What the document's load or save returns, with the wait cursor shown meanwhile.
template<typename Step>
bool withBusyCursor(Step step)
{
    // The result is computed before busy is destroyed, so the cursor covers the whole step and is
    // gone once the caller sees the result.
    const BusyCursor busy;
    return step();
}

} // namespace

QString MainWindow::fileFilter() const
{
    return tr("Images (*jpg *.jpeg *.bmp *.png *.gif);;All files (*.*)");
}

void MainWindow::open()
{
    const QString fileName = prompts->openFileName(this, tr("Open Image"), windowFilePath(), fileFilter());
    if (!fileName.isEmpty())
        loadFile(fileName);
}

// The way in for Open, the recent files, drops and the command line. Past the first check the old
// photo is given up: if reading fails, the window ends up without an image, not with the previous
// one.
void MainWindow::loadFile(const QString &fileName)
{
    // A finished fill is appended to the history, which must still be the one it started from, so
    // nothing is loaded, or even asked, while one runs.
    if (fillRunning || !maybeSave())
        return;
    // The canvas must not keep pointing at an image that clearing releases.
    scribbleArea->setImage(nullptr);
    scribbleArea->clearExclusion();
    clearHistory();

    QString reason;
    if (!withBusyCursor([&] { return document.load(fileName, &reason); }))
        prompts->warning(this, ApplicationName, tr("Cannot read file %1.").arg(fileName), ImageFile::asSentence(reason));

    scribbleArea->setImage(currentImage());
    scribbleArea->setZoomFactor(1.0f);
    setCurrentFile(fileName);
    updatePhotoActions();
    if (currentImage()) {
        rememberFile(fileName);
        statusBar()->showMessage(tr("File loaded"), StatusMessageTimeout);
    }
}

// With an image present, clearing, filling and normal size keep the state they have, since an
// image alone does not decide them.
void MainWindow::updatePhotoActions()
{
    const bool loaded = currentImage() != nullptr;
    zoomInAct->setEnabled(loaded);
    zoomOutAct->setEnabled(loaded);
    saveAsAct->setEnabled(loaded);
    copyAct->setEnabled(loaded);
    loadSelectionAct->setEnabled(loaded);
    excludeAct->setEnabled(loaded);
    fitToWindowAct->setEnabled(loaded);
    markerSizeButton->setEnabled(loaded);
    if (!loaded) {
        // Without an image nothing can be painted, filled or shown at another
        // size; a mask painted before the load must not leave these on.
        clearAct->setEnabled(false);
        setFillActionsEnabled(false);
        normalSizeAct->setEnabled(false);
    }
}

// True means the caller may discard the photo: nothing was modified, the answer was No, or a Yes
// led to a completed save. A cancelled file dialog or a failed write counts as Cancel, so callers
// ask before they clear anything.
bool MainWindow::maybeSave()
{
    if (!isWindowModified())
        return true;
    const int answer = prompts->question(this, ApplicationName,
                                         tr("The image has been modified.\nDo you want to save your changes?"),
                                         tr("Yes"), tr("No"), tr("Cancel"));
    // The answer is the button's position in the call above: 0 for Yes, 1 for No, 2 for Cancel.
    // Yes asks for a name, so a pasted photo without a path can be saved too.
    if (answer == 0)
        return saveAs();
    return answer == 1;
}

bool MainWindow::save()
{
    return saveFile(document.path());
}

bool MainWindow::saveAs()
{
    const QString fileName = prompts->saveFileName(this, tr("Save As"), document.path(), fileFilter());
    if (fileName.isEmpty())
        return false;
    return saveFile(fileName);
}

// The current file and the recent list change only after a successful write. On failure the false
// travels back through saveAs to maybeSave, which keeps the photo open.
bool MainWindow::saveFile(const QString &fileName)
{
    // Written through a temporary file: a failed write leaves an existing file intact.
    ImageFile::WriteReport report;
    QString reason;
    if (!withBusyCursor([&] { return document.save(fileName, &reason, &report); })) {
        prompts->warning(this, ApplicationName, tr("Cannot write file %1.").arg(fileName),
                         ImageFile::asSentence(reason));
        return false;
    }
    setCurrentFile(fileName);
    rememberFile(fileName);
    // Metadata left out still counts as success; it only selects the other message, shown for 6
    // seconds instead of 2.
    if (report.metadataLeftOut.isEmpty())
        statusBar()->showMessage(tr("File saved"), StatusMessageTimeout);
    else
        statusBar()->showMessage(tr("File saved without the photo's metadata"), LongStatusMessageTimeout);
    return true;
}

void MainWindow::rememberFile(const QString &fileName)
{
    // The document's path is canonical, so a photo reached through a link or a relative name gets
    // one entry. Without a path the given name is made absolute, so the entry does not depend on
    // the working directory.
    const QString path = document.path();
    recentFiles.add(path.isEmpty() ? QFileInfo(fileName).absoluteFilePath() : path);
    recentFiles.saveToSettings();
    updateRecentMenu();
}

void MainWindow::openRecent(const QString &fileName)
{
    // Tested before loadFile, so a missing file neither raises the save question nor clears the
    // photo being edited. A file that exists but cannot be read stays in the list.
    if (!QFileInfo::exists(fileName)) {
        recentFiles.remove(fileName);
        recentFiles.saveToSettings();
        updateRecentMenu();
        prompts->warning(this, ApplicationName, tr("Cannot read file %1.").arg(fileName),
                         tr("The file no longer exists; it was removed from the recent files."));
        return;
    }
    loadFile(fileName);
}

void MainWindow::updateRecentMenu()
{
    // This deletes the numbered entries, which the menu owns, together with their connections.
    recentMenu->clear();
    const QStringList &paths = recentFiles.paths();
    for (int i = 0; i < paths.size(); ++i) {
        // Numbered for the keyboard: 1 to 9, then 0 for the tenth.
        const QString number = i < 9 ? QString::number(i + 1) : QStringLiteral("0");
        // A single ampersand in menu text marks the shortcut key, so those in the name are
        // doubled: a&b.jpg as the third entry becomes "&3 a&&b.jpg".
        const QString name = QFileInfo(paths[i]).fileName().replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Both values go into one arg call, so a "%1" within a file name is not replaced in turn.
        QAction *entry = recentMenu->addAction(QStringLiteral("&%1 %2").arg(number, name));
        entry->setStatusTip(paths[i]);
        // Captured by value, because the list may be reordered or shortened before the entry is
        // chosen.
        const QString path = paths[i];
        connect(entry, &QAction::triggered, this, [this, path] { openRecent(path); });
    }
    recentMenu->addSeparator();
    recentMenu->addAction(clearRecentAct);
    clearRecentAct->setEnabled(!paths.isEmpty());
    recentMenu->setEnabled(!paths.isEmpty());
}

void MainWindow::copy()
{
    if (const QImage *image = currentImage())
        QGuiApplication::clipboard()->setImage(*image);
}

void MainWindow::paste()
{
    if (fillRunning)
        return;
    // Read before the save question, so an empty clipboard asks nothing and leaves the photo as it
    // was.
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) {
        prompts->warning(this, ApplicationName, tr("The clipboard holds no picture."));
        return;
    }
    if (!maybeSave())
        return;
    // The same order as in loadFile: the canvas lets go of the old image before the history
    // releases it, and gets the new one once the document holds it.
    scribbleArea->setImage(nullptr);
    scribbleArea->clearExclusion();
    clearHistory();
    document.loadImage(image);
    scribbleArea->setImage(currentImage());
    scribbleArea->setZoomFactor(1.0f);
    setCurrentFile(QString());
    // No file holds it yet: closing or opening another asks to save it first.
    setWindowModified(true);
    updatePhotoActions();
}

void MainWindow::loadSelection()
{
    const QImage *image = currentImage();
    if (!image)
        return;
    const QString fileName = prompts->openFileName(this, tr("Load Selection"), windowFilePath(), fileFilter());
    if (fileName.isEmpty())
        return;
    MaskFile file;
    QString reason;
    // The size is judged only after a successful load, and whichever step fails gives the warning
    // its reason. The canvas keeps its selection until both have passed.
    if (!file.load(fileName, &reason) || !file.fits(image->size(), &reason)) {
        prompts->warning(this, ApplicationName, tr("Cannot read file %1.").arg(fileName),
                         ImageFile::asSentence(reason));
        return;
    }
    scribbleArea->setSelection(file.mask);
}

// Writes the mask alone; the photo's path and its modified state stay as they are.
void MainWindow::saveSelectionAs()
{
    const QImage selection = scribbleArea->selection();
    if (selection.isNull())
        return;
    const QString fileName = prompts->saveFileName(this, tr("Save Selection As"), windowFilePath(),
                                                   tr("PNG images (*.png)"));
    if (fileName.isEmpty())
        return;
    QString reason;
    if (!MaskFile::save(selection, fileName, &reason)) {
        prompts->warning(this, ApplicationName, tr("Cannot write file %1.").arg(fileName),
                         ImageFile::asSentence(reason));
        return;
    }
    statusBar()->showMessage(tr("Selection saved"), StatusMessageTimeout);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A running fill refuses the close without a question; otherwise Cancel or a failed save does.
    if (!fillRunning && maybeSave())
        event->accept();
    else
        event->ignore();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Whatever is dragged in is accepted here; dropEvent looks at the content and ignores a drop
    // without a local file.
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    // Of several dropped files only the first is opened. A URL that is not a local file gives an
    // empty name.
    const QString fileName = urls.first().toLocalFile();
    if (!fileName.isEmpty())
        loadFile(fileName);
}
