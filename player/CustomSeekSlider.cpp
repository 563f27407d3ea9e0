#include "player/CustomSeekSlider.h"

#include "log/Log.h"
#include "player/SliderTrack.h"

#include <QAbstractSlider>
#include <QEvent>
#include <QLayout>

#include <phonon/MediaObject>

namespace {
const SliderTrack kTrack{8, 20, 4, 10, 6};
} // namespace

CustomSeekSlider::CustomSeekSlider(QWidget *parent)
    : Phonon::SeekSlider(parent)
    , m_knob(QStringLiteral(":/Img/knob.png"))
{
    VT_SCOPE("CustomSeekSlider::CustomSeekSlider");
    if (layout() && layout()->count() > 1)
        m_pSlider = qobject_cast<QAbstractSlider *>(layout()->itemAt(1)->widget());
    if (!m_pSlider) {
        VT_LOG << "No inner slider in the seek slider";
        return;
    }

    fitToParent();

    if (parentWidget())
        parentWidget()->installEventFilter(this);
    m_pSlider->installEventFilter(this);
}

void CustomSeekSlider::setMediaObject(Phonon::MediaObject *media)
{
    Phonon::SeekSlider::setMediaObject(media);
    if (!media)
        return;
    // On a new source Phonon ends a drag by sending its slider a made-up
    // mouse release. While a menu is open Qt hands that release to the menu
    // bar, which closes the menu: every track change closed an open menu.
    // The drag is ended here without a mouse event.
    disconnect(media, SIGNAL(currentSourceChanged(Phonon::MediaSource)), this, SLOT(_k_currentSourceChanged()));
    connect(media, &Phonon::MediaObject::currentSourceChanged, this, &CustomSeekSlider::endDrag);
}

void CustomSeekSlider::endDrag()
{
    if (m_pSlider && m_pSlider->isSliderDown())
        m_pSlider->setSliderDown(false);
}

// The band from y 2 to 20 is kept on every resize, not only at construction:
// the slider's own layout gives the inner slider less height than the knob
// needs, and taking that over would clip the knob's lower rows.
void CustomSeekSlider::fitToParent()
{
    if (!m_pSlider)
        return;
    QRect r = m_pSlider->geometry();
    if (parentWidget())
        r.setWidth(parentWidget()->width());
    r.setTop(2);
    r.setBottom(20);
    setGeometry(r);
    m_pSlider->setGeometry(r);
}

bool CustomSeekSlider::eventFilter(QObject *watched, QEvent *event)
{
    if (m_pSlider && (watched == m_pSlider || watched == parentWidget())) {
        if (event->type() == QEvent::Resize)
            fitToParent();
        else if (event->type() == QEvent::Paint && watched == m_pSlider)
            return true;
    }
    return Phonon::SeekSlider::eventFilter(watched, event);
}

void CustomSeekSlider::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (m_pSlider)
        kTrack.paint(this, m_pSlider, m_knob);
}
