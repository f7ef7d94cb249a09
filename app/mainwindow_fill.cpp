// The image history commands and the control of a fill run across the two threads.

#include "mainwindow.h"

#include "prompts.h"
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
    document.clear();
}

bool MainWindow::appendToHistory(const FillPatch &patch)
{
    return document.append(patch);
}

void MainWindow::updateUndoRedoActions()
{
    undoAct->setEnabled(document.canUndo());
    redoAct->setEnabled(document.canRedo());
}

void MainWindow::undo()
{
    if (!document.canUndo())
        return;
    scribbleArea->imageAboutToChange();
    // When memory ran out nothing changed; the canvas shows the same state again.
    if (!document.undo())
        prompts->warning(this, ApplicationName, tr("There is not enough memory to undo the fill."));
    scribbleArea->setImage(currentImage());
}

void MainWindow::redo()
{
    if (!document.canRedo())
        return;
    scribbleArea->imageAboutToChange();
    if (!document.redo())
        prompts->warning(this, ApplicationName, tr("There is not enough memory to redo the fill."));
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
    // The dialog blocks the window while it is visible; the commands stay blocked
    // until the wind-up even after a Cancel has hidden it.
    setCommandsBlocked(true);
    fillRequest = requestFromCanvas(method);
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
    std::optional<FillResult> result;
    {
        const std::lock_guard<std::mutex> handOver(fillResultLock);
        result.swap(fillResult);
    }
    fillRequest = FillRequest();
    FillOutcome outcome = result ? result->outcome : FillOutcome::NothingToFill;
    if (outcome == FillOutcome::Filled) {
        scribbleArea->imageAboutToChange();
        // Keeping the fill for undo can run out of memory too; then neither the
        // photo nor the history has changed.
        if (!appendToHistory(result->patch))
            outcome = FillOutcome::OutOfMemory;
    }
    scribbleArea->setImage(currentImage());
    progressDialog->reset();
    cancelRequested = false;
    setWindowModified(true);
    updateUndoRedoActions();
    if (outcome == FillOutcome::OutOfMemory)
        prompts->warning(this, ApplicationName, tr("There is not enough memory to fill the selection."));
}

FillRequest MainWindow::requestFromCanvas(FillMethod method) const
{
    FillRequest request;
    request.image = *currentImage();
    request.mask = scribbleArea->mask();
    request.maskBounds = scribbleArea->maskBounds();
    request.sourceRect = scribbleArea->sourceRect();
    request.exclusion = scribbleArea->exclusion();
    request.seed = fillSeed();
    request.method = method;
    request.produceImage = false;
    return request;
}

void MainWindow::runFill()
{
    if (fillStartHook)
        fillStartHook();
    WindowFillObserver observer(this, cancelRequested);
    FillResult result = fillRegion(fillRequest, observer);
    const std::lock_guard<std::mutex> handOver(fillResultLock);
    fillResult = std::move(result);
}
