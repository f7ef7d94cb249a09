#ifndef VELMENDTHREAD_H
#define VELMENDTHREAD_H

#include <QThread>

class MainWindow;

// Runs one fill at a time for the main window: run() calls MainWindow::runFill()
// and the thread ends when the fill returns. Started again for every fill.
class VelmendThread : public QThread
{
    Q_OBJECT

public:
    explicit VelmendThread(MainWindow *mainWindow);

protected:
    void run() override;

private:
    MainWindow *mainWindow;
};

#endif
