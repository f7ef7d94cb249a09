#ifndef PROMPTS_H
#define PROMPTS_H

#include <QString>

class QWidget;

// The file dialogs and message boxes the window asks through. The program uses
// DialogPrompts; tests answer in their place, since modal dialogs would block them.
class Prompts
{
public:
    virtual ~Prompts() = default;

    // Empty when the user cancels.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                 const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                 const QString &filter) = 0;
    // A warning with an OK button only, and below its text, where one is given, the
    // reason in smaller words. Both are shown literally, never as rich text, since
    // they may carry a file name.
    virtual void warning(QWidget *parent, const QString &title, const QString &text,
                         const QString &informativeText = QString()) = 0;
    // A question with three buttons; button 0 is the default, button 2 the escape
    // button. Returns the number of the button pressed.
    virtual int question(QWidget *parent, const QString &title, const QString &text, const QString &button0,
                         const QString &button1, const QString &button2) = 0;
};

class DialogPrompts : public Prompts
{
public:
    QString openFileName(QWidget *parent, const QString &caption, const QString &startPath,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &startPath,
                         const QString &filter) override;
    void warning(QWidget *parent, const QString &title, const QString &text,
                 const QString &informativeText = QString()) override;
    int question(QWidget *parent, const QString &title, const QString &text, const QString &button0,
                 const QString &button1, const QString &button2) override;
};

#endif
