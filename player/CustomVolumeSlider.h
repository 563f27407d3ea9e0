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

signals:
    // The user moved the slider to this volume (0.0 to 1.0). Phonon sets it
    // on the audio output itself; this tells the player what was chosen, as
    // the output's own reports are rounded by the back-end.
    void volumeChosen(qreal fVolume);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_knob;
    QAbstractSlider *m_pSlider = nullptr;
};
