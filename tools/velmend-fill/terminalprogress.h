#ifndef TERMINALPROGRESS_H
#define TERMINALPROGRESS_H

#include "regionfill.h"

// A progress bar on stderr, drawn in place with carriage returns; silent when
// show is false (not a terminal, or --quiet).
class TerminalProgress : public FillObserver
{
public:
    explicit TerminalProgress(bool show) : show(show) {}
    ~TerminalProgress() override;
    void progress(int value) override;

private:
    bool show;
    bool drawn = false;
    int last = -1;
};

#endif
