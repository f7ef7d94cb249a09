#ifndef TERMINALPROGRESS_H
#define TERMINALPROGRESS_H

#include "regionfill.h"

#include <QMutex>
#include <QStringList>

#include <memory>
#include <vector>

// One progress bar on stderr for all the photos of a call, drawn in place with
// carriage returns, and the lines the photos have to say, printed above it.
// Fills report from several threads at once; each photo has its own observer.
class TerminalProgress
{
public:
    // show: draw the bar (a terminal, and no --quiet).
    TerminalProgress(int photos, bool show);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

    // What photo i's fill reports to.
    FillObserver &observer(int photo);
    // Photo i is done: its messages go out as the tool's, its figures as they are,
    // both after prefix.
    void finished(int photo, const QStringList &messages, const QStringList &figures, const QString &prefix);

private:
    class PhotoObserver;
    void set(int photo, int percent);
    void draw(); // with the lock held

    QMutex lock;
    bool show;
    bool drawn = false;
    int lastDrawn = -1;
    int lastDone = -1;
    int photosDone = 0;
    std::vector<int> percent;
    std::vector<std::unique_ptr<PhotoObserver>> observers;
};

#endif
