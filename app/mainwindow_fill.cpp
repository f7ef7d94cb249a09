// The image history commands and the control of a fill run across the two threads.

#include "mainwindow.h"

#include "regionfill.h"
#include "scribblearea.h"
#include "velmendthread.h"

#include <QAction>
#include <QActionGroup>
#include <QMenuBar>
#include <QProgressDialog>
#include <QScrollArea>
#include <QToolBar>

namespace {

// Hands the engine's progress to the window's signal (queued to the GUI thread)
// and answers its cancel polls from the flag the dialog sets.
class WindowFillObserver : public FillObserver
{
public:
    WindowFillObserver(MainWindow *window, const std::atomic<bool> &cancelRequested)
        : window(window), cancelRequested(cancelRequested)
    {
    }
    void progress(int value) override { emit window->progress(value); }
    bool wasCanceled() override { return cancelRequested.load(); }

private:
    MainWindow *window;
    const std::atomic<bool> &cancelRequested;
};

} // namespace

void MainWindow::clearHistory()
{
    history.clear();
    updateUndoRedoActions();
}

void MainWindow::appendToHistory(FillPatch patch)
{
    history.append(std::move(patch));
}

void MainWindow::updateUndoRedoActions()
{
    undoAct->setEnabled(history.canUndo());
    redoAct->setEnabled(history.canRedo());
}

void MainWindow::undo()
{
    history.stepBack();
    updateUndoRedoActions();
    scribbleArea->setImage(currentImage());
}

void MainWindow::redo()
{
    history.stepForward();
    updateUndoRedoActions();
    scribbleArea->setImage(currentImage());
}

void MainWindow::setCommandsBlocked(bool blocked)
{
    fillRunning = blocked;
    commands->setEnabled(!blocked);
    menuBar()->setEnabled(!blocked);
    for (QToolBar *bar : {fileToolBar, editToolBar, viewToolBar, helpToolBar})
        bar->setEnabled(!blocked);
    scrollArea->setEnabled(!blocked);
}

void MainWindow::setFillActionsEnabled(bool enabled)
{
    velmendAct->setEnabled(enabled);
    multiScaleAct->setEnabled(enabled);
}

void MainWindow::velmend()
{
    startFill(FillMethod::Exact);
}

void MainWindow::velmendMultiScale()
{
    startFill(FillMethod::MultiScale);
}

void MainWindow::startFill(FillMethod method)
{
    if (fillRunning || !currentImage())
        return;
    fillMethod = method;
    // The dialog blocks the window while it is visible; the commands stay blocked
    // until the wind-up even after a Cancel has hidden it.
    setCommandsBlocked(true);
    progressDialog->setModal(true);
    progressDialog->show();
    velmendThread->start();
}

void MainWindow::velmendProgress(int val)
{
    // After a Cancel the dialog is hidden and reset; a value still on its way from
    // the worker would make it show itself again until the wind-up.
    if (cancelRequested)
        return;
    progressDialog->setValue(val);
}

void MainWindow::velmendFinished()
{
    setCommandsBlocked(false);
    if (filledPatch) {
        appendToHistory(std::move(*filledPatch));
        filledPatch.reset();
    }
    scribbleArea->setImage(currentImage());
    progressDialog->reset();
    cancelRequested = false;
    setWindowModified(true);
    updateUndoRedoActions();
}

void MainWindow::runFill()
{
    const QImage *image = currentImage();
    if (!image)
        return;
    FillRequest request;
    request.image = *image;
    request.mask = scribbleArea->mask();
    request.maskBounds = scribbleArea->maskBounds();
    request.sourceRect = scribbleArea->sourceRect();
    request.seed = fillSeed();
    request.method = fillMethod;
    request.produceImage = false;
    WindowFillObserver observer(this, cancelRequested);
    FillResult result = fillRegion(request, observer);
    if (result.outcome == FillOutcome::Filled)
        filledPatch = std::move(result.patch);
}
