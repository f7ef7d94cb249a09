/*
 * Carries a fill off the thread that calls start().
 */
#include "velmendthread.h"

#include "mainwindow.h"

VelmendThread::VelmendThread(MainWindow *mainWindow) : mainWindow(mainWindow)
{
}

void VelmendThread::run()
{
    // No exec() here, so this override starts no event loop.
    mainWindow->runFill();
}
