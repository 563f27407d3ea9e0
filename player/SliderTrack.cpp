/*
 * Draws a slider's track as two rounded rectangles with vertical gradients, then puts the knob
 * pixmap over them. knobX() gives the knob's left edge, and paint() uses it for both where the
 * filled part ends and where the empty part starts.
 */
#include "player/SliderTrack.h"

#include <QAbstractSlider>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

int SliderTrack::knobX(const QAbstractSlider *pSlider)
{
    const int nMax = pSlider->maximum();
    // An empty range would divide by zero, so the knob stays at the left edge.
    if (nMax == 0)
        return 0;
    // Only the maximum is used, not the minimum. For example, value 50, maximum 100 and width 216
    // give 50 / 100 × 200 = 100.
    return int(double(pSlider->value()) / nMax * (pSlider->width() - 16));
}

void SliderTrack::paint(QWidget *pWidget, const QAbstractSlider *pSlider, const QPixmap &knob) const
{
    const int x = knobX(pSlider);
    const int w = pSlider->width();

    QPainter painter(pWidget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(Qt::black), 0.7, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));

    QLinearGradient filled(0, bandTop, 0, bandBottom);
    filled.setColorAt(0, QColor(QStringLiteral("#459cc2")));
    filled.setColorAt(1, QColor(QStringLiteral("#0a6187")));
    QLinearGradient empty(0, bandTop, 0, bandBottom);
    empty.setColorAt(0, QColor(QStringLiteral("#18304b")));
    empty.setColorAt(1, QColor(QStringLiteral("#162b43")));

    // The filled part reaches 12 pixels past the knob's left edge and the
    // empty part starts 2 pixels after it, so the knob covers the seam.
    painter.setBrush(filled);
    painter.drawRoundedRect(QRectF(2, top, x + 12, height), radius, radius);
    painter.setBrush(empty);
    painter.drawRoundedRect(QRectF(x + 2, top, w - 4 - x, height), radius, radius);

    // Drawn last so it covers the seam between the two parts, at the slider's own vertical
    // position.
    painter.drawPixmap(x, pSlider->y(), knob);
}
