#pragma once

#include <QPixmap>

#include <phonon/SeekSlider>

namespace Phonon {
class MediaObject;
}

class QAbstractSlider;

// Phonon's seek slider with the player bar's own look: a drawn track and a
// knob image. Phonon keeps handling input on its inner slider; this class
// only paints and keeps the slider as wide as its parent.
class CustomSeekSlider : public Phonon::SeekSlider
{
    Q_OBJECT
public:
    explicit CustomSeekSlider(QWidget *parent);

    // Phonon's own binding, without its mouse-release trick (see the .cpp).
    void setMediaObject(Phonon::MediaObject *media);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitToParent();
    void endDrag();

    QPixmap m_knob;
    QAbstractSlider *m_pSlider = nullptr;
};
