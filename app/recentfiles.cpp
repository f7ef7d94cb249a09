#include "recentfiles.h"

#include <QSettings>

namespace {

const QString SettingsKey = QStringLiteral("recentFiles");

} // namespace

RecentFiles RecentFiles::fromSettings()
{
    RecentFiles recent;
    // Added one by one from the oldest, so that a list edited by hand is brought
    // back to the same rules.
    const QStringList stored = QSettings().value(SettingsKey).toStringList();
    for (auto it = stored.crbegin(); it != stored.crend(); ++it)
        if (!it->isEmpty())
            recent.add(*it);
    return recent;
}

void RecentFiles::saveToSettings() const
{
    QSettings().setValue(SettingsKey, list);
}

void RecentFiles::add(const QString &path)
{
    remove(path);
    list.prepend(path);
    while (list.size() > MaximumCount)
        list.removeLast();
}

void RecentFiles::remove(const QString &path)
{
    list.removeAll(path);
}
