// Construction of the window, its commands and their enabling, zoom, Help, About.

#include "mainwindow.h"

#include "aboutdlg.h"
#include "productinfo.h"
#include "prompts.h"
#include "roundbutton.h"
#include "scribblearea.h"
#include "velmendthread.h"
#include "viewgeometry.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QScrollArea>
#include <QSlider>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QWidgetAction>

#include <ctime>

namespace {

// Zoom steps are added, not multiplied: from 1.0 two steps in give 1.12 and then 1.24, so one step
// changes a small view proportionally more than a large one.
constexpr double ZoomStep = 0.12;
constexpr int MarkerSizeAtStart = 25;
// Photo pixels Grow Selection and Shrink Selection add or take at a time.
constexpr int SelectionStep = 4;

} // namespace

// Prompts and seed get working defaults here, so setPrompts() and setFillSeedSource() are
// optional. The default seed is the time in whole seconds, so two fills started within one second
// get the same seed.
MainWindow::MainWindow()
    : prompts(std::make_unique<DialogPrompts>()), fillSeed([] { return std::uint32_t(std::time(nullptr)); })
{
    velmendThread = std::make_unique<VelmendThread>(this);
    // QThread emits finished() from the worker, but the window lives on the GUI thread, so the
    // automatic connection queues the call and velmendFinished() runs there. The next connection
    // does the same for progress() when the worker emits it, which keeps widget access on the GUI
    // thread.
    connect(velmendThread.get(), &QThread::finished, this, &MainWindow::velmendFinished);
    connect(this, &MainWindow::progress, this, &MainWindow::velmendProgress);

    // Closing deletes the window, so it has to be created with new, as main() does; an instance on
    // the stack would be destroyed twice.
    setAttribute(Qt::WA_DeleteOnClose);

    progressDialog = new QProgressDialog(tr("Velmending..."), tr("Cancel"), 0, 100, this);
    progressDialog->setObjectName(QStringLiteral("progressDialog"));
    progressDialog->setWindowFlags(progressDialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The dialog stays up until the run is wound up, also when a value reaches 100
    // before the last visit, so that Cancel remains possible to the end.
    progressDialog->setAutoReset(false);
    // A progress dialog would otherwise show itself some seconds after creation.
    progressDialog->reset();
    connect(progressDialog, &QProgressDialog::canceled, this, [this] { cancelRequested = true; });

    aboutDlg = new AboutDlg(this);
    aboutDlg->setObjectName(QStringLiteral("aboutDlg"));

    scribbleArea = new ScribbleArea;
    scribbleArea->setObjectName(QStringLiteral("scribbleArea"));
    scribbleArea->setBackgroundRole(QPalette::Base);
    scribbleArea->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    setMinimumSize(640, 480);

    scrollArea = new QScrollArea;
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setBackgroundRole(QPalette::Dark);
    scrollArea->setWidget(scribbleArea);
    // The canvas's keys (pen size, pan, before and after) reach it wherever the
    // scroll area would have had the focus.
    scrollArea->setFocusProxy(scribbleArea);
    setCentralWidget(scrollArea);
    // The canvas gets a function rather than an image, so each call asks the document for its
    // state at that moment and there is no stored copy to refresh when the history moves.
    scribbleArea->setPreviousImageSource([this] { return document.previousImage(); });

    setAcceptDrops(true);

    // The order matters: createActions() connects commands to scribbleArea, so the canvas must
    // exist by now, and the menus and tool bars take the actions it creates, which are null until
    // then.
    createActions();
    createMenus();
    createToolBars();

    statusBar()->showMessage(tr("Ready"));
    zoomLabel = new QLabel(this);
    zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    // The label's text, the zoom itself, is its name; screen readers say what it is
    // from the description.
    zoomLabel->setAccessibleDescription(tr("Zoom"));
    statusBar()->addPermanentWidget(zoomLabel);

    // Connected after the label and the actions exist, because zoomFactorChanged() uses both; a
    // signal arriving while they were still null would crash in the slot.
    connect(scribbleArea, &ScribbleArea::zoomFactorChanged, this, &MainWindow::zoomFactorChanged);
    connect(&document, &PhotoDocument::historyChanged, this, &MainWindow::updateUndoRedoActions);
}

// Members are destroyed only after this body has run, so waiting here keeps fillRequest,
// fillResult and their lock alive for as long as the worker may use them. wait() returns at once
// when no thread is running.
MainWindow::~MainWindow()
{
    // The window cannot close during a run, but make sure no thread outlives it.
    velmendThread->wait();
    // The history goes before the child widgets, which still receive events
    // (focus changes) while QWidget's destructor closes the window.
    scribbleArea->setImage(nullptr);
}

void MainWindow::setPrompts(std::unique_ptr<Prompts> newPrompts)
{
    prompts = std::move(newPrompts);
}

void MainWindow::setFillSeedSource(std::function<std::uint32_t()> source)
{
    fillSeed = std::move(source);
}

// The worker thread calls the hook as a run starts, so replace it only while no fill runs:
// assigning a std::function while another thread calls it is a data race.
void MainWindow::setFillStartHook(std::function<void()> hook)
{
    fillStartHook = std::move(hook);
}

// Each command goes through make(), which also adds it to the commands group. An action created
// another way would miss the freeze during a fill, since that works by disabling the group.
void MainWindow::createActions()
{
    commands = new QActionGroup(this);
    // A QActionGroup is exclusive by default, and then a checked action cannot be unchecked by
    // clicking it. None lets Exclude From Source, the checkable command, be switched off again.
    commands->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    // Takes the member by reference, fills it and returns the same pointer, so that a call can
    // stand inside connect() as the sender while the member is kept for the menus and tool bars.
    const auto make = [this](QAction *&member, const char *name, const QString &text, const QString &icon,
                             QKeySequence::StandardKey key, const QString &tip) {
        member = icon.isEmpty() ? new QAction(text, this) : new QAction(QIcon(icon), text, this);
        member->setObjectName(QLatin1String(name));
        if (key != QKeySequence::UnknownKey)
            member->setShortcuts(key);
        member->setStatusTip(tip);
        commands->addAction(member);
        return member;
    };

    connect(make(openAct, "openAct", tr("&Open..."), QStringLiteral(":/img/open.png"), QKeySequence::Open,
                 tr("Open an existing file")),
            &QAction::triggered, this, &MainWindow::open);
    connect(make(saveAsAct, "saveAsAct", tr("Save &As..."), QStringLiteral(":/img/save.png"), QKeySequence::SaveAs,
                 tr("Save the image under a new name")),
            &QAction::triggered, this, &MainWindow::saveAs);
    // Exit goes through closeAllWindows(), so the window gets its closeEvent() and can refuse; by
    // Qt's default the application ends once the last window has closed.
    connect(make(exitAct, "exitAct", tr("E&xit"), QString(), QKeySequence::Quit, tr("Exit the application")),
            &QAction::triggered, qApp, &QApplication::closeAllWindows);
    connect(make(undoAct, "undoAct", tr("U&ndo"), QStringLiteral(":/img/undo.png"), QKeySequence::Undo,
                 tr("Undo the last action")),
            &QAction::triggered, this, &MainWindow::undo);
    connect(make(redoAct, "redoAct", tr("&Redo"), QStringLiteral(":/img/redo.png"), QKeySequence::Redo,
                 tr("Redo the previously undone action")),
            &QAction::triggered, this, &MainWindow::redo);
    connect(make(clearAct, "clearAct", tr("&Clear Selection"), QStringLiteral(":/img/clear.png"),
                 QKeySequence::UnknownKey, tr("Clear Selection")),
            &QAction::triggered, scribbleArea, &ScribbleArea::clearMask);
    connect(make(velmendAct, "velmendAct", tr("&Velmend"), QStringLiteral(":/img/velmend.png"),
                 QKeySequence::UnknownKey, tr("Velmend")),
            &QAction::triggered, this, &MainWindow::velmend);
    connect(make(multiScaleAct, "multiScaleAct", tr("Velmend &Multi-Scale"),
                 QStringLiteral(":/img/velmend-multiscale.png"), QKeySequence::UnknownKey,
                 tr("Fill large areas keeping their structure")),
            &QAction::triggered, this, &MainWindow::velmendMultiScale);
    connect(make(zoomInAct, "zoomInAct", tr("&Zoom In"), QStringLiteral(":/img/zoom-in.png"), QKeySequence::ZoomIn,
                 tr("Zoom In")),
            &QAction::triggered, this, &MainWindow::zoomIn);
    connect(make(normalSizeAct, "normalSizeAct", tr("&Normal View"), QStringLiteral(":/img/normal-view.png"),
                 QKeySequence::UnknownKey, tr("Normal View")),
            &QAction::triggered, this, &MainWindow::normalSize);
    connect(make(zoomOutAct, "zoomOutAct", tr("&Zoom Out"), QStringLiteral(":/img/zoom-out.png"),
                 QKeySequence::ZoomOut, tr("Zoom Out")),
            &QAction::triggered, this, &MainWindow::zoomOut);
    connect(make(aboutAct, "aboutAct", tr("&About"), QStringLiteral(":/img/information.png"),
                 QKeySequence::UnknownKey, tr("Show the application's About box")),
            &QAction::triggered, this, &MainWindow::about);
    connect(make(helpAct, "helpAct", tr("&Help"), QStringLiteral(":/img/help.png"), QKeySequence::HelpContents,
                 tr("Show the application's Help")),
            &QAction::triggered, this, &MainWindow::help);

    make(excludeAct, "excludeAct", tr("E&xclude From Source"), QStringLiteral(":/img/exclude.png"),
         QKeySequence::UnknownKey, tr("Paint areas the fill must not copy from"));
    excludeAct->setCheckable(true);
    excludeAct->setShortcut(QKeySequence(Qt::Key_X));
    // toggled() also fires when code changes the check mark with setChecked(), which triggered()
    // does not, so the canvas's mode follows the action either way.
    connect(excludeAct, &QAction::toggled, scribbleArea, &ScribbleArea::setExclusionMode);
    connect(make(clearExclusionAct, "clearExclusionAct", tr("Clear E&xclusion"), QString(), QKeySequence::UnknownKey,
                 tr("Let the fill copy from everywhere in the source rectangle again")),
            &QAction::triggered, scribbleArea, &ScribbleArea::clearExclusion);
    connect(make(loadSelectionAct, "loadSelectionAct", tr("Load Selection..."), QString(), QKeySequence::UnknownKey,
                 tr("Replace the selection by one saved as an image")),
            &QAction::triggered, this, &MainWindow::loadSelection);
    connect(make(saveSelectionAct, "saveSelectionAct", tr("Save Selection As..."), QString(),
                 QKeySequence::UnknownKey, tr("Save the selection as an image, white where selected")),
            &QAction::triggered, this, &MainWindow::saveSelectionAs);
    connect(make(growSelectionAct, "growSelectionAct", tr("&Grow Selection"), QString(), QKeySequence::UnknownKey,
                 tr("Grow the selection by %1 pixels").arg(SelectionStep)),
            &QAction::triggered, this, [this] { scribbleArea->growSelection(SelectionStep); });
    connect(make(shrinkSelectionAct, "shrinkSelectionAct", tr("Shrin&k Selection"), QString(),
                 QKeySequence::UnknownKey, tr("Shrink the selection by %1 pixels").arg(SelectionStep)),
            &QAction::triggered, this, [this] { scribbleArea->shrinkSelection(SelectionStep); });
    connect(make(copyAct, "copyAct", tr("&Copy"), QString(), QKeySequence::Copy,
                 tr("Copy the picture to the clipboard")),
            &QAction::triggered, this, &MainWindow::copy);
    connect(make(pasteAct, "pasteAct", tr("&Paste"), QString(), QKeySequence::Paste,
                 tr("Open the picture on the clipboard as a new photo")),
            &QAction::triggered, this, &MainWindow::paste);
    connect(make(clearRecentAct, "clearRecentAct", tr("&Clear Menu"), QString(), QKeySequence::UnknownKey,
                 tr("Clear the list of recent files")),
            &QAction::triggered, this, [this] {
                // The emptied list is saved right away, because createMenus() reads it from the
                // settings at the next start; the menu is then updated to match.
                recentFiles.clear();
                recentFiles.saveToSettings();
                updateRecentMenu();
            });

    connect(make(fitToWindowAct, "fitToWindowAct", tr("Fit to &Window"), QStringLiteral(":/img/fit-to-window.png"),
                 QKeySequence::UnknownKey, tr("Fit the image to the window")),
            &QAction::triggered, this, &MainWindow::fitToWindow);
    fitToWindowAct->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    fitToWindowAct->setEnabled(false);

    for (QAction *action : {zoomInAct, zoomOutAct, normalSizeAct, undoAct, redoAct, clearAct, saveAsAct, copyAct,
                            loadSelectionAct, excludeAct, clearExclusionAct})
        action->setEnabled(false);
    connect(scribbleArea, &ScribbleArea::exclusionChanged, clearExclusionAct, &QAction::setEnabled);
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // mimeData() can return null, hence the check before hasImage(). The lambda is also called
    // once by hand after connecting, because dataChanged() reports only later changes and a
    // picture may already be on the clipboard.
    const auto updatePaste = [this, clipboard] {
        const QMimeData *data = clipboard->mimeData();
        pasteAct->setEnabled(data && data->hasImage());
    };
    // The clipboard belongs to the application and outlives the window; passing this as the
    // context ends the connection with the window, so the lambda is not called on a destroyed one.
    connect(clipboard, &QClipboard::dataChanged, this, updatePaste);
    updatePaste();
    setFillActionsEnabled(false);
    connect(scribbleArea, &ScribbleArea::maskChanged, clearAct, &QAction::setEnabled);
    connect(scribbleArea, &ScribbleArea::maskChanged, this, &MainWindow::setFillActionsEnabled);
    // What works on a painted selection is enabled with Clear Selection.
    for (QAction *action : {saveSelectionAct, growSelectionAct, shrinkSelectionAct}) {
        action->setEnabled(false);
        connect(scribbleArea, &ScribbleArea::maskChanged, action, &QAction::setEnabled);
    }
}

// The menus and the tool bars share the same QAction objects, so enabling, disabling or checking
// one shows in both places. createActions() must have run before.
void MainWindow::createMenus()
{
    fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    fileMenu->addAction(openAct);
    recentMenu = fileMenu->addMenu(tr("Open &Recent"));
    recentMenu->setObjectName(QStringLiteral("recentMenu"));
    recentFiles = RecentFiles::fromSettings();
    updateRecentMenu();
    fileMenu->addAction(saveAsAct);
    fileMenu->addAction(loadSelectionAct);
    fileMenu->addAction(saveSelectionAct);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    editMenu = menuBar()->addMenu(tr("&Edit"));
    editMenu->setObjectName(QStringLiteral("editMenu"));
    editMenu->addAction(undoAct);
    editMenu->addAction(redoAct);
    editMenu->addSeparator();
    editMenu->addAction(clearAct);
    editMenu->addAction(velmendAct);
    editMenu->addAction(multiScaleAct);
    editMenu->addAction(excludeAct);
    editMenu->addAction(clearExclusionAct);
    editMenu->addSeparator();
    editMenu->addAction(growSelectionAct);
    editMenu->addAction(shrinkSelectionAct);
    editMenu->addSeparator();
    editMenu->addAction(copyAct);
    editMenu->addAction(pasteAct);

    viewMenu = menuBar()->addMenu(tr("&View"));
    viewMenu->setObjectName(QStringLiteral("viewMenu"));
    viewMenu->addAction(zoomInAct);
    viewMenu->addAction(normalSizeAct);
    viewMenu->addAction(zoomOutAct);
    viewMenu->addSeparator();
    viewMenu->addAction(fitToWindowAct);

    menuBar()->addSeparator();

    helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    helpMenu->addAction(aboutAct);
    helpMenu->addAction(helpAct);
}

void MainWindow::createToolBars()
{
    fileToolBar = addToolBar(tr("File"));
    fileToolBar->setObjectName(QStringLiteral("fileToolBar"));
    fileToolBar->addAction(openAct);
    fileToolBar->addAction(saveAsAct);

    editToolBar = addToolBar(tr("Edit"));
    editToolBar->setObjectName(QStringLiteral("editToolBar"));
    editToolBar->addAction(undoAct);
    editToolBar->addAction(redoAct);
    editToolBar->addSeparator();
    editToolBar->addAction(clearAct);
    editToolBar->addSeparator();
    editToolBar->addAction(velmendAct);

    // The marker size control: a round button popping up a vertical slider.
    markerSizeMenu = new QMenu(this);
    markerSizeSlider = new QSlider(Qt::Vertical, this);
    markerSizeSlider->setObjectName(QStringLiteral("markerSizeSlider"));
    markerSizeSlider->setMinimum(ScribbleArea::MinimumPenWidth);
    markerSizeSlider->setMaximum(ScribbleArea::MaximumPenWidth);
    markerSizeSlider->resize(40, 100);
    // A QMenu shows actions, not plain widgets, so a QWidgetAction carries the slider into it and
    // takes ownership of it.
    auto *sliderAction = new QWidgetAction(this);
    sliderAction->setDefaultWidget(markerSizeSlider);
    markerSizeMenu->addAction(sliderAction);
    markerSizeButton = new RoundButton(this);
    markerSizeButton->setObjectName(QStringLiteral("markerSizeButton"));
    markerSizeButton->setPopupMode(QToolButton::InstantPopup);
    markerSizeButton->setToolTip(tr("Marker size"));
    markerSizeButton->setAccessibleName(tr("Marker size"));
    markerSizeButton->setMenu(markerSizeMenu);
    // The button is a widget outside the commands group, so disabling the group leaves it alone
    // and its state has to be set separately.
    markerSizeButton->setEnabled(false);
    connect(markerSizeSlider, &QSlider::valueChanged, markerSizeButton, &RoundButton::setValue);
    connect(markerSizeSlider, &QSlider::valueChanged, scribbleArea, &ScribbleArea::setPenWidth);
    // Closes a loop: a width stepped on the canvas from 25 to 26 moves the slider, whose
    // valueChanged() sends 26 to the button and back to the canvas. It ends there, because a
    // slider already at 26 emits nothing when set to 26 again.
    connect(scribbleArea, &ScribbleArea::penWidthStepped, markerSizeSlider, &QSlider::setValue);
    // Set after the range, which would clamp it, and after the connections, so that valueChanged()
    // passes the starting size on to the button and the canvas.
    markerSizeSlider->setValue(MarkerSizeAtStart);
    editToolBar->addSeparator();
    editToolBar->addWidget(markerSizeButton);
    editToolBar->addAction(multiScaleAct);
    editToolBar->addAction(excludeAct);

    viewToolBar = addToolBar(tr("View"));
    viewToolBar->setObjectName(QStringLiteral("viewToolBar"));
    viewToolBar->addAction(zoomInAct);
    viewToolBar->addAction(normalSizeAct);
    viewToolBar->addAction(zoomOutAct);
    viewToolBar->addAction(fitToWindowAct);

    helpToolBar = addToolBar(tr("Help"));
    helpToolBar->setObjectName(QStringLiteral("helpToolBar"));
    helpToolBar->addAction(aboutAct);
    helpToolBar->addAction(helpAct);
}

// Call it after the document's image has changed, because the title depends on currentImage(): an
// empty path with an image gives "Untitled", an empty path without one gives no title. Qt shows
// the [*] as the modified mark, and only while the window is marked modified.
void MainWindow::setCurrentFile(const QString &fileName)
{
    document.setPath(fileName);
    setWindowModified(false);
    // A photo without a file (pasted) has a title of its own. One with a file is
    // named by it: Qt names the window after the path only while no title is
    // set, and only when the path changes, so the path is set afresh.
    setWindowTitle(fileName.isEmpty() && currentImage() ? tr("Untitled") + QStringLiteral("[*]") : QString());
    setWindowFilePath(QString());
    setWindowFilePath(document.path());
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    // The zoom keeps its value; the call lets the canvas react to the new window size. main()
    // shows the window before it opens a file, so this also runs with no photo loaded.
    scribbleArea->setZoomFactor(scribbleArea->zoomFactor());
    QMainWindow::resizeEvent(event);
}

void MainWindow::zoomIn()
{
    scribbleArea->setZoomFactor(float(scribbleArea->zoomFactor() + ZoomStep));
}

void MainWindow::zoomOut()
{
    // No limit is checked here or in zoomIn(): zoomFactorChanged() switches the action off once
    // the zoom has reached or passed its limit.
    scribbleArea->setZoomFactor(float(scribbleArea->zoomFactor() - ZoomStep));
}

void MainWindow::normalSize()
{
    scribbleArea->setZoomFactor(1.0f);
}

void MainWindow::fitToWindow()
{
    // maximumViewportSize() is the viewport's size as if the scroll bars were hidden, so bars
    // showing at the current zoom do not make the fitted image smaller. Without a photo nothing
    // happens.
    if (const QImage *image = currentImage())
        scribbleArea->setZoomFactor(ViewGeometry::fitZoom(image->size(), scrollArea->maximumViewportSize()));
}

void MainWindow::zoomFactorChanged(float zoomFactor)
{
    // A factor of 1.12 shows as 112 %. Rounding is needed because a float holds 1.12 only
    // approximately, and cutting off the fraction could show one percent less.
    zoomLabel->setText(tr("%1 %").arg(qRound(zoomFactor * 100.0)));
    // Both limits are exclusive; a step may pass one once, then the action is off.
    normalSizeAct->setEnabled(zoomFactor != 1.0f);
    zoomInAct->setEnabled(zoomFactor < ViewGeometry::MaximumZoom);
    zoomOutAct->setEnabled(zoomFactor > ViewGeometry::MinimumZoom);
}

void MainWindow::about()
{
    // Modality has to be set before show(), as changing it on a visible dialog has no effect until
    // it is shown again. show() returns at once, unlike exec(), so no nested event loop runs.
    aboutDlg->setModal(true);
    aboutDlg->show();
}

void MainWindow::help()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(ProductInfo::WebAddress)));
}
