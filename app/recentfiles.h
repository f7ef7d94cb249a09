#ifndef RECENTFILES_H
#define RECENTFILES_H

#include <QString>
#include <QStringList>

// The photos last opened or saved, newest first, at most MaximumCount, each path
// once. Kept in the application's settings so that the list outlives the session.
class RecentFiles
{
public:
    static constexpr int MaximumCount = 10;

    // The list as the settings hold it.
    static RecentFiles fromSettings();
    void saveToSettings() const;

    const QStringList &paths() const { return list; }
    bool isEmpty() const { return list.isEmpty(); }

    // Puts path first, dropping an older entry of the same file and the oldest
    // beyond the maximum.
    void add(const QString &path);
    void remove(const QString &path);
    void clear() { list.clear(); }

private:
    QStringList list;
};

#endif
