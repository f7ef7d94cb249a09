/*
 * Asks through modal dialogs and hands back plain values: a path or a button number. The calls
 * share no state, and each returns only after its dialog has closed, so the caller can act on the
 * answer in its next statement.
 */
#include "prompts.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

QString DialogPrompts::openFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                    const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, startPath, filter);
}

QString DialogPrompts::saveFileName(QWidget *parent, const QString &caption, const QString &startPath,
                                    const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, startPath, filter);
}

void DialogPrompts::warning(QWidget *parent, const QString &title, const QString &text,
                            const QString &informativeText)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    // Left to guess, the box would render a file name that looks like HTML.
    box.setTextFormat(Qt::PlainText);
    if (!informativeText.isEmpty()) {
        // This call creates the label that is looked up below, so it must come first.
        box.setInformativeText(informativeText);
        // The box guesses the informative text's format; a reason is never markup.
        if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    box.exec();
}

int DialogPrompts::question(QWidget *parent, const QString &title, const QString &text, const QString &button0,
                            const QString &button1, const QString &button2)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    // The position in this array is the number returned. The roles let each platform arrange the
    // buttons its own way without changing that number.
    QPushButton *buttons[3] = {box.addButton(button0, QMessageBox::YesRole),
                               box.addButton(button1, QMessageBox::NoRole),
                               box.addButton(button2, QMessageBox::RejectRole)};
    box.setDefaultButton(buttons[0]);
    box.setEscapeButton(buttons[2]);
    box.exec();
    for (int i = 0; i < 3; ++i) {
        if (box.clickedButton() == buttons[i])
            return i;
    }
    return 2; // closed some other way: as Cancel
}
