#pragma once

#include <QPixmap>

#include <phonon/VolumeSlider>

class QAbstractSlider;

// Phonon's volume slider with the player bar's own look (drawn track, knob
// image, no mute button). Input stays with Phonon's inner slider.
class CustomVolumeSlider : public Phonon::VolumeSlider
{
    Q_OBJECT
public:
    explicit CustomVolumeSlider(QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_knob;
    QAbstractSlider *m_pSlider = nullptr;
};
