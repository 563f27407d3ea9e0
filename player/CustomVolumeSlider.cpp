#include "player/CustomVolumeSlider.h"

#include "log/Log.h"
#include "player/SliderTrack.h"

#include <QAbstractSlider>
#include <QEvent>
#include <QLayout>

namespace {
const SliderTrack kTrack{9, 19, 9, 8, 4};
} // namespace

CustomVolumeSlider::CustomVolumeSlider(QWidget *parent)
    : Phonon::VolumeSlider(parent)
    , m_knob(QStringLiteral(":/Img/knob.png"))
{
    VT_SCOPE("CustomVolumeSlider::CustomVolumeSlider");
    setMuteVisible(false);
    if (layout() && layout()->count() > 1)
        m_pSlider = qobject_cast<QAbstractSlider *>(layout()->itemAt(1)->widget());
    if (!m_pSlider) {
        VT_LOG << "No inner slider in the volume slider";
        return;
    }

    // Only the width follows the parent, and only now: the volume slider
    // sits in a fixed spot of the player bar.
    QRect r = m_pSlider->geometry();
    if (parentWidget())
        r.setWidth(parentWidget()->width());
    setGeometry(r);
    m_pSlider->setGeometry(r);

    m_pSlider->installEventFilter(this);

    // Every change the user makes (drag, click, wheel, keys) is an action of
    // the inner slider, whose range is the volume in per cent.
    connect(m_pSlider, &QAbstractSlider::actionTriggered, this, [this] {
        emit volumeChosen(qreal(m_pSlider->sliderPosition()) / 100.0);
    });
}

bool CustomVolumeSlider::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pSlider && event->type() == QEvent::Paint)
        return true;
    return Phonon::VolumeSlider::eventFilter(watched, event);
}

void CustomVolumeSlider::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (m_pSlider)
        kTrack.paint(this, m_pSlider, m_knob);
}
