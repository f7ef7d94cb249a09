/*
 * Fills report percentages through per-photo observers into one shared table, and a change in the
 * rounded average redraws a single stderr line. One mutex covers both the table and the writing,
 * so threads can't interleave their output. When a photo finishes, its lines replace the bar,
 * which is then drawn again below them.
 */
#include "terminalprogress.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

class TerminalProgress::PhotoObserver : public FillObserver
{
public:
    PhotoObserver(TerminalProgress &bar, int photo) : bar(bar), photo(photo) {}
    void progress(int value) override { bar.set(photo, std::min(value, 100)); }

private:
    TerminalProgress &bar;
    int photo;
};

TerminalProgress::TerminalProgress(int photos, bool show) : show(show), percent(std::size_t(photos), 0)
{
    for (int i = 0; i < photos; ++i)
        observers.push_back(std::make_unique<PhotoObserver>(*this, i));
}

TerminalProgress::~TerminalProgress()
{
    // Ends the bar's line, so later output starts on a fresh one.
    if (drawn)
        std::fputc('\n', stderr);
}

FillObserver &TerminalProgress::observer(int photo)
{
    return *observers[std::size_t(photo)];
}

void TerminalProgress::set(int photo, int value)
{
    const QMutexLocker locker(&lock);
    percent[std::size_t(photo)] = value;
    draw();
}

void TerminalProgress::finished(int photo, const QStringList &messages, const QStringList &figures,
                                const QString &prefix)
{
    const QMutexLocker locker(&lock);
    percent[std::size_t(photo)] = 100;
    ++photosDone;
    // Without a drawn bar, no escape codes reach stderr.
    if ((!messages.isEmpty() || !figures.isEmpty()) && drawn) {
        std::fputs("\r\033[K", stderr); // the bar's line gives way to the lines
        lastDrawn = -1;
    }
    for (const QString &line : figures)
        std::fprintf(stderr, "%s%s\n", qPrintable(prefix), qPrintable(line));
    for (const QString &line : messages)
        std::fprintf(stderr, "velmend-fill: %s%s\n", qPrintable(prefix), qPrintable(line));
    draw();
}

void TerminalProgress::draw()
{
    if (!show)
        return;
    // Rounds down: photos at 100, 50 and 49 give 199 / 3 = 66, so 100 needs every photo at 100.
    const int total = int(std::accumulate(percent.begin(), percent.end(), qint64(0)) / qint64(percent.size()));
    if (total == lastDrawn && photosDone == lastDone)
        return;
    lastDrawn = total;
    lastDone = photosDone;
    drawn = true;
    const int filled = total * 40 / 100;
    // The two precisions add up to 40, keeping the width fixed: 66% gives 26 hashes and 14 blanks.
    std::fprintf(stderr, "\r[%.*s%.*s] %3d%%", filled, "########################################", 40 - filled,
                 "                                        ", total);
    if (percent.size() > 1)
        std::fprintf(stderr, "  %d/%d photos", photosDone, int(percent.size()));
    std::fflush(stderr);
}
