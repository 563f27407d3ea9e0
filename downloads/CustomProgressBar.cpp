/*
 * Draws a task's progress as a rounded track with a fill and a right-aligned label holding the
 * percentage, optionally preceded by a note. setValue and setNote both go through showText, which
 * rewrites the label, fits its geometry with placeLabel and schedules a repaint. paintEvent draws
 * the track only in the width left of the label, so longer text narrows the bar. A negative value
 * draws no track or fill at all.
 */
#include "downloads/CustomProgressBar.h"

#include "log/Log.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

CustomProgressBar::CustomProgressBar(const QPalette &palette, QWidget *parent)
    : QWidget(parent)
    , labelPercent(new QLabel(this))
    , m_palette(palette)
{
    VT_SCOPE("CustomProgressBar::CustomProgressBar");
    setObjectName(QStringLiteral("CustomProgressBar"));
    setWindowTitle(QStringLiteral("Form"));
    resize(594, 21);
    setAutoFillBackground(false);
    setPalette(m_palette);

    labelPercent->setObjectName(QStringLiteral("labelPercent"));
    // This placement only lasts until the first showText or resize, when placeLabel fits the label
    // to its text.
    labelPercent->setGeometry(530, -2, 61, 21);
    labelPercent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QFont font(QStringLiteral("Arial"));
    font.setBold(false);
    font.setItalic(false);
    font.setPixelSize(10);
    labelPercent->setFont(font);
    labelPercent->setAutoFillBackground(false);
    labelPercent->setStyleSheet(QStringLiteral("QLabel {\n\tfont: normal 10px \"Arial\";\n\tcolor: #000000;\n}"));
    labelPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labelPercent->setText(QString());
}

CustomProgressBar::~CustomProgressBar()
{
    VT_SCOPE("CustomProgressBar::~CustomProgressBar");
}

void CustomProgressBar::setValue(int nValue)
{
    // Repeating the current value keeps the note; any new value drops it.
    if (nValue != m_value)
        m_note.clear();
    m_value = nValue;
    showText();
}

void CustomProgressBar::setNote(const QString &note)
{
    m_note = note;
    showText();
}

void CustomProgressBar::showText()
{
    const QString percent = QStringLiteral("%1 %").arg(m_value);
    labelPercent->setText(m_note.isEmpty() ? percent : m_note + QStringLiteral("  ") + percent);
    placeLabel();
    update();
}

void CustomProgressBar::placeLabel()
{
    // The percentage sits at the right end; the track takes what is left.
    const int textWidth = QFontMetrics(labelPercent->font()).horizontalAdvance(labelPercent->text()) + 4;
    // The label spans the full height at the right edge: on a 594-pixel-wide bar with
    // 26-pixel-wide text, it is 30 wide and starts at x = 564.
    labelPercent->setGeometry(width() - textWidth, 0, textWidth, height());
}

void CustomProgressBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLabel();
}

void CustomProgressBar::paintEvent(QPaintEvent *)
{
    if (m_value < 0)
        return;

    const int available = width() - labelPercent->width();
    // With 500 pixels available and a value of 40, fill is 200 - 5 = 195; at 0 the result of -5 is
    // raised to 15, so a short stub still shows.
    const int fill = qMax(available * m_value / 100 - 5, 15);

    QLinearGradient fillGradient(0, 2, 0, 9);
    fillGradient.setColorAt(0, QColor(QStringLiteral("#0a6187")));
    fillGradient.setColorAt(0.5, QColor(QStringLiteral("#459cc2")));
    fillGradient.setColorAt(1, QColor(QStringLiteral("#0a6187")));
    QLinearGradient trackGradient(0, 2, 0, 9);
    trackGradient.setColorAt(0, QColor(QStringLiteral("#18304b")));
    trackGradient.setColorAt(0.5, QColor(QStringLiteral("#162b43")));
    trackGradient.setColorAt(1, QColor(QStringLiteral("#18304b")));

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(QColor(QStringLiteral("#000000"))), 0.7, Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin));

    painter.setBrush(trackGradient);
    // The track is inset by 2 pixels and 11 pixels tall; the gradients run from y = 2 to 9, so
    // they shade the upper part of it.
    painter.drawRoundedRect(QRectF(2, 2, available - 4, 11), 4, 4);

    painter.setBrush(fillGradient);
    painter.drawRoundedRect(QRectF(2, 2, fill - 4, 11), 4, 4);

    // Square off the fill's right end against the track.
    painter.setPen(QPen(Qt::transparent));
    painter.setBrush(trackGradient);
    // With fill 195 and 500 available, this paints x 190 to 490 in the track gradient without an
    // outline, covering the fill's rounded corners, which end at 193.
    painter.drawRect(QRectF(fill - 5, 2, available - fill - 5, 11));
}
