#pragma once

#include <QtGlobal>

class QAbstractSlider;
class QPixmap;
class QWidget;

// How the player bar's sliders draw their track: a filled part left of the
// knob, an empty part right of it, and the knob image on top.
struct SliderTrack
{
    int bandTop;      // vertical extent of the two gradients
    int bandBottom;
    int top;          // the track's rounded rectangles
    int height;
    qreal radius;

    // Left edge of the knob for the slider's value: 0 with an empty range,
    // width - 16 at the maximum.
    static int knobX(const QAbstractSlider *pSlider);

    void paint(QWidget *pWidget, const QAbstractSlider *pSlider, const QPixmap &knob) const;
};
