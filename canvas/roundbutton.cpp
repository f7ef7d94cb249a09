/*
 * Keeps a number as text and paints it on a red disc over the ordinary tool button.
 */
#include "roundbutton.h"

#include <QPainter>

RoundButton::RoundButton(QWidget *parent) : QToolButton(parent)
{
    valueText.setNum(0);
}

void RoundButton::setValue(int val)
{
    valueText.setNum(val);
    update();
}

void RoundButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setBrush(QBrush(Qt::red, Qt::SolidPattern));
    painter.setPen(QColor(Qt::red));
    // The disc keeps its size whatever the value; only the number changes.
    painter.drawEllipse(QRect(width() / 2 - 12, height() / 2 - 12, 24, 24));
    // Text takes the pen's colour, so left red it would vanish into the disc.
    painter.setPen(QColor(Qt::white));
    painter.drawText(rect(), Qt::AlignCenter, valueText);
}
