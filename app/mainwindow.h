#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "photodocument.h"
#include "recentfiles.h"
#include "regionfill.h"

#include <QMainWindow>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AboutDlg;
class Prompts;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressDialog;
class QScrollArea;
class QSlider;
class QToolBar;
class RoundButton;
class ScribbleArea;
class VelmendThread;

// The program's only window: the canvas in a scroll area, and the commands that
// open, save, fill, undo and zoom the document it shows.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    void loadFile(const QString &fileName);
    bool saveFile(const QString &fileName);

    // The whole fill, on the worker thread: reads nothing but the request that
    // velmend() built on the GUI thread, reports through progress(), and leaves
    // its result, which becomes a state of the history when the run is wound up.
    void runFill();

    // The image history.
    const QImage *currentImage() const { return document.currentImage(); }
    const ImageHistory &imageHistory() const { return document.history(); }

    // From velmend() until velmendFinished(): no command, canvas input or close.
    bool isFillRunning() const { return fillRunning; }

    // Lets tests answer the dialogs; the window owns it.
    void setPrompts(std::unique_ptr<Prompts> prompts);
    // Where a fill takes its generator seed from: the time in seconds unless a
    // test fixes it to compare runs.
    void setFillSeedSource(std::function<std::uint32_t()> source);
    // Called on the worker thread as a run starts, before the fill's first visit;
    // lets tests hold the worker there.
    void setFillStartHook(std::function<void()> hook);

signals:
    void progress(int val);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void open();
    bool save();
    bool saveAs();
    void undo();
    void redo();
    void zoomIn();
    void zoomOut();
    void normalSize();
    void fitToWindow();
    void velmend();
    void velmendMultiScale();
    void copy();
    void paste();
    void loadSelection();
    void saveSelectionAs();
    void about();
    void help();
    void zoomFactorChanged(float zoomFactor);
    void velmendFinished();
    void velmendProgress(int val);

private:
    void setCurrentFile(const QString &fileName);
    // After a photo was loaded, pasted or failed to load: the commands that need one.
    void updatePhotoActions();
    // The file just loaded or saved goes first in Open Recent.
    void rememberFile(const QString &fileName);
    void openRecent(const QString &fileName);
    void updateRecentMenu();
    bool maybeSave();
    void clearHistory();
    // False when memory ran out; then nothing changed.
    bool appendToHistory(const FillPatch &patch);
    void updateUndoRedoActions();
    void createActions();
    void createMenus();
    void createToolBars();
    void setCommandsBlocked(bool blocked);
    FillRequest requestFromCanvas(FillMethod method) const;
    void startFill(FillMethod method);
    // Velmend and Velmend Multi-Scale are enabled together.
    void setFillActionsEnabled(bool enabled);
    QString fileFilter() const;

    // The photo, its history and its path; the window is the shell around it.
    PhotoDocument document;
    AboutDlg *aboutDlg = nullptr;
    QProgressDialog *progressDialog = nullptr;
    QSlider *markerSizeSlider = nullptr;
    QMenu *markerSizeMenu = nullptr;
    RoundButton *markerSizeButton = nullptr;
    QScrollArea *scrollArea = nullptr;
    ScribbleArea *scribbleArea = nullptr;
    std::unique_ptr<VelmendThread> velmendThread;

    QMenu *fileMenu = nullptr;
    QMenu *editMenu = nullptr;
    QMenu *viewMenu = nullptr;
    QMenu *helpMenu = nullptr;
    QMenu *recentMenu = nullptr;
    QToolBar *fileToolBar = nullptr;
    QToolBar *editToolBar = nullptr;
    QToolBar *viewToolBar = nullptr;
    QToolBar *helpToolBar = nullptr;

    QAction *openAct = nullptr;
    QAction *saveAsAct = nullptr;
    QAction *exitAct = nullptr;
    QAction *undoAct = nullptr;
    QAction *redoAct = nullptr;
    QAction *zoomInAct = nullptr;
    QAction *zoomOutAct = nullptr;
    QAction *normalSizeAct = nullptr;
    QAction *velmendAct = nullptr;
    QAction *multiScaleAct = nullptr;
    QAction *clearAct = nullptr;
    QAction *aboutAct = nullptr;
    QAction *helpAct = nullptr;
    QAction *fitToWindowAct = nullptr;
    QAction *excludeAct = nullptr;
    QAction *clearExclusionAct = nullptr;
    QAction *copyAct = nullptr;
    QAction *loadSelectionAct = nullptr;
    QAction *saveSelectionAct = nullptr;
    QAction *growSelectionAct = nullptr;
    QAction *shrinkSelectionAct = nullptr;
    QAction *pasteAct = nullptr;
    QAction *clearRecentAct = nullptr;
    // The zoom in percent, at the status bar's right.
    QLabel *zoomLabel = nullptr;
    // Every command; disabling the group freezes them during a fill and
    // re-enabling it restores the state each one asked for meanwhile.
    QActionGroup *commands = nullptr;

    // The title of the window's message boxes; a name, not translated.
    inline static const QString ApplicationName = QStringLiteral("Velmend");

    RecentFiles recentFiles;
    std::unique_ptr<Prompts> prompts;
    std::function<std::uint32_t()> fillSeed;
    std::function<void()> fillStartHook;
    // Set on the GUI thread by the progress dialog's Cancel, read by the worker's
    // polls; cleared only when a run is wound up.
    std::atomic<bool> cancelRequested{false};
    // A run's job as values: the request is complete before the thread starts
    // (the image, the canvas's mask and rectangles, the seed), so the worker
    // touches no widget and no history; its result is taken at the wind-up on
    // the GUI thread. Both cross the threads through QThread's start and finish.
    FillRequest fillRequest;
    // Handed over under a lock that the thread checker sees: Qt's own queued
    // finished() orders the two threads too, but through locks it cannot see.
    std::optional<FillResult> fillResult;
    std::mutex fillResultLock;
    bool fillRunning = false;
};

#endif
