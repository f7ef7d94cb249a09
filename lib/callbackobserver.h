#ifndef CALLBACKOBSERVER_H
#define CALLBACKOBSERVER_H

#include "regionfill.h"
#include "velmend/velmend.h"

// Hands a fill's progress to a C caller's callback, and its answer back as a
// cancellation.
class CallbackObserver : public FillObserver
{
public:
    CallbackObserver(velmend_progress_fn callback, void *user);

    void progress(int value) override;
    bool wasCanceled() override;

    bool canceled() const { return m_canceled; }

private:
    velmend_progress_fn m_callback = nullptr;
    void *m_user = nullptr;
    int m_lastPercent = -1; // the engine repeats values; the caller hears each once, rising
    bool m_canceled = false;
};

#endif
