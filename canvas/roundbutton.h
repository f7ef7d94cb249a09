#ifndef ROUNDBUTTON_H
#define ROUNDBUTTON_H

#include <QString>
#include <QToolButton>

// The marker size button: a red disc with the current width on it. Pressing it
// pops up the menu with the size slider.
class RoundButton : public QToolButton
{
    Q_OBJECT

public:
    explicit RoundButton(QWidget *parent = nullptr);

    QString shownValue() const { return valueText; }

public slots:
    void setValue(int val);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString valueText;
};

#endif
