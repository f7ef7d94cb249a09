#ifndef GUITESTSUPPORT_H
#define GUITESTSUPPORT_H

#include "mainwindow.h"
#include "prompts.h"
#include "scribblearea.h"

#include <QAction>
#include <QImage>
#include <QQueue>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest>

// Answers the window's dialogs from queues and records what was asked.
class ScriptedPrompts : public Prompts
{
public:
    QString openFileName(QWidget *, const QString &caption, const QString &startPath, const QString &filter) override
    {
        asked << QStringLiteral("open:") + caption;
        lastStartPath = startPath;
        lastFilter = filter;
        return fileNames.isEmpty() ? QString() : fileNames.dequeue();
    }
    QString saveFileName(QWidget *, const QString &caption, const QString &startPath, const QString &filter) override
    {
        asked << QStringLiteral("save:") + caption;
        lastStartPath = startPath;
        lastFilter = filter;
        return fileNames.isEmpty() ? QString() : fileNames.dequeue();
    }
    void warning(QWidget *, const QString &title, const QString &text, const QString &informativeText) override
    {
        asked << QStringLiteral("warning");
        warnings << title + QLatin1Char('|') + text;
        reasons << informativeText;
    }
    int question(QWidget *, const QString &title, const QString &text, const QString &b0, const QString &b1,
                 const QString &b2) override
    {
        asked << QStringLiteral("question");
        questions << title + QLatin1Char('|') + text + QLatin1Char('|') + b0 + QLatin1Char('|') + b1
                + QLatin1Char('|') + b2;
        return answers.isEmpty() ? 2 : answers.dequeue();
    }

    QQueue<QString> fileNames;
    QQueue<int> answers;
    QStringList asked;
    QStringList warnings;
    QStringList reasons; // the informative text under each warning
    QStringList questions;
    QString lastStartPath;
    QString lastFilter;
};

// A main window whose dialogs a test answers.
struct WindowFixture
{
    WindowFixture()
    {
        // The window keeps its recent files in the settings: a test's go elsewhere
        // than the user's.
        QStandardPaths::setTestModeEnabled(true);
        window = new MainWindow;
        auto owned = std::make_unique<ScriptedPrompts>();
        prompts = owned.get();
        window->setPrompts(std::move(owned));
        window->resize(900, 700);
    }
    ~WindowFixture() { delete window; }

    QAction *action(const char *name) const { return window->findChild<QAction *>(QLatin1String(name)); }
    ScribbleArea *canvas() const { return window->findChild<ScribbleArea *>(QStringLiteral("scribbleArea")); }
    template<class T> T *child(const char *name) const { return window->findChild<T *>(QLatin1String(name)); }

    MainWindow *window;
    ScriptedPrompts *prompts;
};

// A small image of distinct colours saved where a test can load it from.
inline QString writeTestImage(const QString &path, const QSize &size = QSize(120, 90))
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 11) & 255, ((x + y) * 5) & 255));
    image.save(path);
    return path;
}

// Paints a stroke on the canvas through real mouse events, in widget coordinates.
inline void paintStroke(QWidget *canvas, const QPoint &from, const QPoint &to)
{
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
}

#endif
