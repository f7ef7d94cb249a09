/*
 * Passes a fill's progress to the callback as rising percentages and keeps its first 0 answer as a
 * lasting cancellation.
 */
#include "callbackobserver.h"

#include <algorithm>

CallbackObserver::CallbackObserver(velmend_progress_fn callback, void *user)
    : m_callback(callback), m_user(user)
{
}

void CallbackObserver::progress(int value)
{
    const int percent = std::clamp(value, 0, 100);
    // After 40, another 40 or a 35 is dropped.
    if (!m_callback || m_canceled || percent <= m_lastPercent)
        return;
    m_lastPercent = percent;
    if (m_callback(percent, m_user) == 0)
        m_canceled = true;
}

bool CallbackObserver::wasCanceled()
{
    return m_canceled;
}
