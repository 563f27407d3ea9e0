// Draws the program's image set. Every picture in resources/Img is made here,
// so the set can be regenerated (and restyled) from one place:
//
//   tools/imagegen/make-images.sh
//
// The program writes PNG files into the directory given as its argument, and
// the animation frames of wait.gif into its "frames" subdirectory; the script
// assembles the GIF with ImageMagick. With --icons it writes the desktop's
// application icons instead: <directory>/<size>/velotune.png for each size
// of the hicolor theme that launchers and menus use.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <QtMath>

#include <functional>

namespace {

// Output directory that main sets before any drawing; every path that save writes is built on it,
// and makeWaitFrames and makeIcons create their subdirectories under it.
QString g_outDir;

// The palette: a dark header with a teal accent, light grey pages.
const QColor kAccent(0x22, 0x91, 0xC0);
const QColor kAccentDark(0x0B, 0x7D, 0x9A);
const QColor kAccentLight(0x5C, 0xC3, 0xE6);
const QColor kDark(0x2B, 0x2F, 0x36);
const QColor kDarker(0x1E, 0x21, 0x26);
const QColor kGrey(0xB8, 0xB8, 0xB8);
const QColor kLight(0xEF, 0xEF, 0xEF);

// Picks which variant a painter draws. Painters that ignore it still receive Normal from make's
// default, and Active is only requested for radio_button_active.png.
enum class State { Normal, Hover, Pressed, Disabled, Active };

using Painter = std::function<void(QPainter &, const QRectF &, State)>;

// The name may carry a subdirectory such as "frames/..." or "16/...", which must already exist. A
// failed write is reported on stderr but does not stop the run or change the exit code.
void save(const QImage &image, const QString &name)
{
    const QString path = g_outDir + QLatin1Char('/') + name;
    if (!image.save(path, "PNG"))
        QTextStream(stderr) << "cannot write " << path << Qt::endl;
}

// The image is premultiplied ARGB filled with transparent, so pixels the painter leaves alone stay
// see-through. The rectangle starts at the origin, so painters may mix r with absolute pixel
// coordinates. p.end() finishes painting before the image is returned and copied out.
QImage draw(int w, int h, State state, const Painter &painter)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    painter(p, QRectF(0, 0, w, h), state);
    p.end();
    return image;
}

void make(const QString &name, int w, int h, const Painter &painter, State state = State::Normal)
{
    // Each file is painted from scratch into its own image, so variants never share pixels.
    save(draw(w, h, state, painter), name);
}

// name.png, name_hover.png, name_pressed.png (and optionally _disabled).
void makeStates(const QString &base, int w, int h, const Painter &painter, bool withDisabled = false)
{
    // The variants share one size and one painter and differ only in the State passed in. The
    // disabled file exists only when withDisabled is set.
    make(base + QStringLiteral(".png"), w, h, painter, State::Normal);
    make(base + QStringLiteral("_hover.png"), w, h, painter, State::Hover);
    make(base + QStringLiteral("_pressed.png"), w, h, painter, State::Pressed);
    if (withDisabled)
        make(base + QStringLiteral("_disabled.png"), w, h, painter, State::Disabled);
}

// lighter(125) raises brightness by a quarter and darker(130) divides it by 1.3. Disabled and
// Active ignore base and return fixed colours, so every caller gets the same disabled grey and
// active accent.
QColor stateTint(const QColor &base, State s)
{
    switch (s) {
    case State::Hover: return base.lighter(125);
    case State::Pressed: return base.darker(130);
    case State::Disabled: return QColor(0x70, 0x74, 0x7a);
    case State::Active: return kAccentLight;
    case State::Normal: break;
    }
    return base;
}

// A round, slightly domed disc: the player buttons.
void disc(QPainter &p, const QRectF &r, State s)
{
    // The 1.5 inset keeps the 1.2-wide outline inside the image. When pressed, the top stop uses
    // lighter(100), which leaves the colour unchanged, and the bottom is only slightly darker, so
    // the dome looks flatter.
    const QRectF d = r.adjusted(1.5, 1.5, -1.5, -1.5);
    QLinearGradient g(d.topLeft(), d.bottomLeft());
    const QColor base = stateTint(kAccent, s);
    g.setColorAt(0, base.lighter(s == State::Pressed ? 100 : 135));
    g.setColorAt(1, base.darker(s == State::Pressed ? 105 : 120));
    p.setPen(QPen(kDarker, 1.2));
    p.setBrush(g);
    p.drawEllipse(d);
}

void glyphPen(QPainter &p, State s)
{
    // Glyphs are filled shapes with no outline, so the caller must set this before drawing
    // polygons and rectangles over the disc.
    p.setPen(Qt::NoPen);
    p.setBrush(s == State::Disabled ? QColor(0xc8, 0xc8, 0xc8) : QColor(Qt::white));
}

void triangle(QPainter &p, const QPointF &c, qreal size, bool right)
{
    // The sign of dx flips the direction. The tip sits at c.x + 0.6·dx and the base at c.x −
    // 0.45·dx, with a half-height of 0.6·size. For size 10 pointing right, the base is at c.x −
    // 4.5 and the tip at c.x + 6.
    const qreal dx = right ? size : -size;
    QPolygonF t;
    t << QPointF(c.x() - dx * 0.45, c.y() - size * 0.6) << QPointF(c.x() + dx * 0.6, c.y())
      << QPointF(c.x() - dx * 0.45, c.y() + size * 0.6);
    p.drawPolygon(t);
}

void playButton(QPainter &p, const QRectF &r, State s)
{
    disc(p, r, s);
    glyphPen(p, s);
    // For a height of 39, size is 12.48, so the tip reaches 7.5 right of centre while the base is
    // only 5.6 left. The 1 px shift to the right works on this lopsided span.
    triangle(p, r.center() + QPointF(1, 0), r.height() * 0.32, true);
}

void pauseButton(QPainter &p, const QRectF &r, State s)
{
    disc(p, r, s);
    glyphPen(p, s);
    // The bars span c.x−1.6w to c.x−0.6w and c.x+0.6w to c.x+1.6w, which is mirror-symmetric with
    // a 1.2w gap. At a width of 40, w is 4.4.
    const qreal h = r.height() * 0.38, w = r.width() * 0.11;
    const QPointF c = r.center();
    p.drawRoundedRect(QRectF(c.x() - w * 1.6, c.y() - h / 2, w, h), 1, 1);
    p.drawRoundedRect(QRectF(c.x() + w * 0.6, c.y() - h / 2, w, h), 1, 1);
}

void stopButton(QPainter &p, const QRectF &r, State s)
{
    disc(p, r, s);
    glyphPen(p, s);
    // A square with side 0.32 of the height, centred on the disc.
    const qreal a = r.height() * 0.32;
    p.drawRoundedRect(QRectF(r.center().x() - a / 2, r.center().y() - a / 2, a, a), 1.5, 1.5);
}

void skipButton(QPainter &p, const QRectF &r, State s, bool next)
{
    disc(p, r, s);
    glyphPen(p, s);
    const qreal size = r.height() * 0.22;
    const QPointF c = r.center();
    // off takes the sign of the direction, so the triangle at c+off is always the leading one. Its
    // tip lies at c.x+off ± 0.6·size. For next, the 2 px bar starts at that tip. For previous, the
    // bar starts 2 px further left so that its right edge meets the tip.
    const qreal off = size * 0.55 * (next ? 1 : -1);
    triangle(p, c + QPointF(-off, 0), size, next);
    triangle(p, c + QPointF(off, 0), size, next);
    const qreal barX = next ? c.x() + off + size * 0.6 : c.x() + off - size * 0.6 - 2;
    p.drawRect(QRectF(barX, c.y() - size * 0.6, 2, size * 1.2));
}

// Flat square buttons of the title row.
void titleButton(QPainter &p, const QRectF &r, State s, int kind)
{
    // Only the close button, and only when not Normal, gets a red background; all others use
    // kDark. On hover, lighter(100) leaves the red unchanged while the dark background is lifted
    // by 60%. In the Normal state no background is painted at all.
    const QColor bg = kind == 0 && s != State::Normal ? QColor(0xC8, 0x3A, 0x3A) : kDark;
    const QRectF b = r.adjusted(1, 1, -1, -1);
    if (s != State::Normal) {
        p.setPen(Qt::NoPen);
        p.setBrush(s == State::Pressed ? bg.darker(130) : bg.lighter(kind == 0 ? 100 : 160));
        p.drawRoundedRect(b, 3, 3);
    }
    QPen pen(s == State::Normal ? QColor(0xD0, 0xD4, 0xDA) : QColor(Qt::white), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The glyph occupies the middle 40% of the button in each direction.
    const QRectF g = b.adjusted(b.width() * 0.3, b.height() * 0.3, -b.width() * 0.3, -b.height() * 0.3);
    switch (kind) {
    case 0: // close
        p.drawLine(g.topLeft(), g.bottomRight());
        p.drawLine(g.topRight(), g.bottomLeft());
        break;
    case 1: // maximize
        p.drawRect(g);
        p.drawLine(g.topLeft() + QPointF(0, 1.5), g.topRight() + QPointF(0, 1.5));
        break;
    default: // minimize
        // The minimize glyph is a single line along the bottom of the glyph area.
        p.drawLine(QPointF(g.left(), g.bottom()), g.bottomRight());
        break;
    }
}

void speaker(QPainter &p, const QRectF &r, int waves, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const qreal h = r.height();
    QPolygonF body;
    // Every point is placed in units of the height only, so r's width beyond about one height
    // stays empty.
    body << QPointF(r.left() + h * 0.1, r.top() + h * 0.36) << QPointF(r.left() + h * 0.3, r.top() + h * 0.36)
         << QPointF(r.left() + h * 0.55, r.top() + h * 0.12) << QPointF(r.left() + h * 0.55, r.top() + h * 0.88)
         << QPointF(r.left() + h * 0.3, r.top() + h * 0.64) << QPointF(r.left() + h * 0.1, r.top() + h * 0.64);
    p.drawPolygon(body);
    QPen pen(c, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < waves; ++i) {
        // Arc radii grow by 0.17h per wave. At h = 20 they are 4, 7.4 and 10.8, all centred 0.5h
        // in from the left edge.
        const qreal rad = h * (0.2 + 0.17 * i);
        const QPointF c0(r.left() + h * 0.5, r.center().y());
        // Qt angles are in sixteenths of a degree, so each arc runs from −45° to +45° and opens to
        // the right of the speaker.
        p.drawArc(QRectF(c0.x() - rad, c0.y() - rad, 2 * rad, 2 * rad), -45 * 16, 90 * 16);
    }
}

// The product mark: a note in a teal ring.
void logoMark(QPainter &p, const QRectF &r)
{
    // The 4% inset leaves room for the outline. The gradient's focus sits up and to the left of
    // centre to give a highlight.
    const QRectF d = r.adjusted(r.width() * 0.04, r.height() * 0.04, -r.width() * 0.04, -r.height() * 0.04);
    QRadialGradient g(d.center() - QPointF(d.width() * 0.2, d.height() * 0.2), d.width() * 0.8);
    g.setColorAt(0, kAccentLight);
    g.setColorAt(1, kAccentDark);
    // The outline scales with size but never falls below 1 px. At 16 px, d is 14.72 wide, giving
    // 0.53, which is raised to 1. At 256 px, the width is about 8.4.
    p.setPen(QPen(kDarker, qMax<qreal>(1, d.width() / 28)));
    p.setBrush(g);
    p.drawEllipse(d);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The note is laid out on a 10-unit grid across the disc, so it scales with any size.
    const qreal u = d.width() / 10;
    const QPointF c = d.center();
    p.drawEllipse(QRectF(c.x() - 2.6 * u, c.y() + 0.6 * u, 2.4 * u, 1.9 * u));
    // The stem's left edge at c.x−0.5u falls inside the head, which spans c.x−2.6u to c.x−0.2u, so
    // the two join. The stem's top at c.y−2.8u is where the flag starts.
    p.drawRect(QRectF(c.x() - 0.5 * u, c.y() - 2.8 * u, 0.7 * u, 4.6 * u));
    QPolygonF flag;
    flag << QPointF(c.x() - 0.5 * u, c.y() - 2.8 * u) << QPointF(c.x() + 2.4 * u, c.y() - 1.6 * u)
         << QPointF(c.x() + 2.4 * u, c.y() - 0.5 * u) << QPointF(c.x() + 0.2 * u, c.y() - 1.5 * u);
    p.drawPolygon(flag);
}

void folderIcon(QPainter &p, const QRectF &r)
{
    // Coordinates are measured from (0,0) rather than r.topLeft(), so r is expected to start at
    // the origin, as draw supplies.
    const qreal w = r.width(), h = r.height();
    QPainterPath back;
    back.moveTo(w * 0.08, h * 0.22);
    back.lineTo(w * 0.38, h * 0.22);
    back.lineTo(w * 0.46, h * 0.30);
    back.lineTo(w * 0.92, h * 0.30);
    back.lineTo(w * 0.92, h * 0.82);
    back.lineTo(w * 0.08, h * 0.82);
    back.closeSubpath();
    p.setPen(QPen(QColor(0x9A, 0x6A, 0x12), 1));
    p.setBrush(QColor(0xE8, 0xB0, 0x3A));
    p.drawPath(back);
    // The front panel is drawn after the back so that it covers the back's lower part. Its
    // gradient spans exactly the panel's height.
    QLinearGradient g(0, h * 0.38, 0, h * 0.82);
    g.setColorAt(0, QColor(0xFF, 0xD7, 0x6E));
    g.setColorAt(1, QColor(0xF0, 0xB8, 0x40));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(w * 0.08, h * 0.38, w * 0.84, h * 0.44), 2, 2);
}

void roundBadge(QPainter &p, const QRectF &r, const QColor &c, const std::function<void(QPainter &, QRectF)> &glyph)
{
    // The glyph receives the inset disc rectangle, so its coordinates are relative to the badge
    // rather than the image.
    const QRectF d = r.adjusted(2, 2, -2, -2);
    QRadialGradient g(d.center() - QPointF(d.width() * 0.2, d.height() * 0.25), d.width() * 0.75);
    g.setColorAt(0, c.lighter(140));
    g.setColorAt(1, c.darker(115));
    p.setPen(QPen(c.darker(160), 1.2));
    p.setBrush(g);
    p.drawEllipse(d);
    glyph(p, d);
}

void magnifier(QPainter &p, const QRectF &r, const QColor &c)
{
    // The pen is 13% of the width. The ring is centred at 42% with a radius of 28%. The handle
    // starts at 0.75·rad on both axes, about 1.06·rad out, just past the ring, and ends 12% in
    // from the bottom-right corner.
    QPen pen(c, r.width() * 0.13);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal rad = r.width() * 0.28;
    const QPointF c0(r.left() + r.width() * 0.42, r.top() + r.height() * 0.42);
    p.drawEllipse(c0, rad, rad);
    p.drawLine(c0 + QPointF(rad * 0.75, rad * 0.75), QPointF(r.right() - r.width() * 0.12, r.bottom() - r.height() * 0.12));
}

void linkGlyph(QPainter &p, const QRectF &r, const QColor &c)
{
    QPen pen(c, r.width() * 0.1);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // save and restore confine the translate and rotate to this glyph. The two links span −0.75w
    // to 0.25w and −0.25w to 0.75w, overlapping by half a link, before the pair is tilted by 45°.
    p.save();
    p.translate(r.center());
    p.rotate(-45);
    const qreal w = r.width() * 0.42, h = r.height() * 0.24;
    p.drawRoundedRect(QRectF(-w + w * 0.25, -h / 2, w, h), h / 2, h / 2);
    p.drawRoundedRect(QRectF(-w * 0.25, -h / 2, w, h), h / 2, h / 2);
    p.restore();
}

void roundedPanel(QPainter &p, const QRectF &r, qreal radius, const QColor &top, const QColor &bottom,
                  const QColor &border)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(border, 1));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
}

// Soft shadow: concentric translucent rounded rectangles.
void shadow(QPainter &p, const QRectF &r, int spread, qreal radius)
{
    p.setPen(Qt::NoPen);
    // Layers are drawn from the widest to the narrowest, each 2 px lower than the shape. Alpha
    // rises by 2 per layer, and the stacked layers accumulate, so the shadow darkens toward the
    // shape. With spread 14, alpha runs from 6 to 32.
    for (int i = spread; i > 0; --i) {
        p.setBrush(QColor(0, 0, 0, 6 + (spread - i) * 2));
        p.drawRoundedRect(r.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
    }
}

void text(QPainter &p, const QRectF &r, const QString &s, int px, bool bold, const QColor &c,
          Qt::Alignment align = Qt::AlignCenter)
{
    // The font is set on every call, so each text block gets its own size and weight regardless of
    // earlier calls.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, align, s);
}

void makeSplash()
{
    make(QStringLiteral("splash.png"), 875, 479, [](QPainter &p, const QRectF &r, State) {
        // The 18 px inset leaves room for the 14 px shadow plus its 2 px downward offset.
        const QRectF panel = r.adjusted(18, 18, -18, -18);
        shadow(p, panel, 14, 14);
        QLinearGradient g(panel.topLeft(), panel.bottomRight());
        g.setColorAt(0, kDark);
        g.setColorAt(1, kDarker);
        p.setPen(QPen(QColor(0x44, 0x4a, 0x54), 1));
        p.setBrush(g);
        p.drawRoundedRect(panel, 14, 14);
        // A quiet waveform across the lower half.
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 64; ++i) {
            // There are 64 bars across the panel minus 40 px margins on each side. The panel is
            // 839 wide, so the step is 759/64, about 11.9 px, for bars 7 px wide. The height runs
            // from 18 to 73, and alpha cycles through 70 to 142 with i % 5.
            const qreal x = panel.left() + 40 + i * ((panel.width() - 80) / 64.0);
            const qreal amp = 18 + 55 * qAbs(qSin(i * 0.37) * qCos(i * 0.11));
            QColor c = kAccent;
            c.setAlpha(70 + (i % 5) * 18);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(x, panel.bottom() - 70 - amp, 7, amp), 3, 3);
        }
        logoMark(p, QRectF(panel.left() + 70, panel.top() + 80, 150, 150));
        text(p, QRectF(panel.left() + 250, panel.top() + 95, 500, 80), QStringLiteral("Velotune"), 72, true,
             Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
        text(p, QRectF(panel.left() + 256, panel.top() + 175, 500, 40),
             QStringLiteral("Find it. Play it. Keep it."), 24, false, kAccentLight, Qt::AlignLeft | Qt::AlignVCenter);
        text(p, QRectF(panel.left(), panel.bottom() - 50, panel.width() - 30, 30), QStringLiteral("version 3.0"), 14,
             false, kGrey, Qt::AlignRight | Qt::AlignVCenter);
        text(p, QRectF(panel.left() + 30, panel.bottom() - 50, 400, 30), QStringLiteral("Loading..."), 14, false,
             kGrey, Qt::AlignLeft | Qt::AlignVCenter);
    });
}

void makeWaitFrames()
{
    // The frames subdirectory is created first, because save does not create directories.
    QDir().mkpath(g_outDir + QStringLiteral("/frames"));
    const int frames = 12;
    for (int f = 0; f < frames; ++f) {
        const QImage image = draw(64, 64, State::Normal, [f, frames](QPainter &p, const QRectF &r, State) {
            p.fillRect(r, Qt::white); // GIF has no alpha; the page behind is white
            for (int i = 0; i < frames; ++i) {
                // Dot 0 sits at the top (−π/2), and the dots run clockwise because y grows
                // downward.
                const qreal angle = 2 * M_PI * i / frames - M_PI / 2;
                // age is how many steps a dot trails the frame's lead dot; adding frames keeps the
                // modulo non-negative. With f = 3 and i = 1, age is 2 and alpha is 211. With i =
                // 4, age is 11, and 255−242 = 13 is raised to the floor of 30.
                const int age = (f - i + frames) % frames;
                QColor c = kAccent;
                c.setAlpha(qMax(30, 255 - age * 22));
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                // An orbit of 22 plus a dot radius of up to 5.5 reaches 27.5, which stays inside
                // the 32 px half-width.
                const QPointF pos = r.center() + QPointF(qCos(angle), qSin(angle)) * 22;
                const qreal rad = age == 0 ? 5.5 : 4.5;
                p.drawEllipse(pos, rad, rad);
            }
        });
        // Two-digit zero padding (wait_00 … wait_11) makes alphabetical order match frame order.
        save(image, QStringLiteral("frames/wait_%1.png").arg(f, 2, 10, QLatin1Char('0')));
    }
}

void makeAll()
{
    // Player row.
    makeStates(QStringLiteral("play"), 40, 39, playButton, true);
    makeStates(QStringLiteral("pause"), 40, 39, pauseButton, true);
    makeStates(QStringLiteral("stop"), 32, 31, stopButton, true);
    makeStates(QStringLiteral("next"), 32, 31,
               [](QPainter &p, const QRectF &r, State s) { skipButton(p, r, s, true); }, true);
    makeStates(QStringLiteral("previous"), 32, 31,
               [](QPainter &p, const QRectF &r, State s) { skipButton(p, r, s, false); }, true);
    // waves is copied through an init-capture because C++17 lambdas cannot capture a structured
    // binding directly.
    for (auto [name, waves] : {std::pair{QStringLiteral("volume_low"), 1}, {QStringLiteral("volume_high"), 3}}) {
        make(name + QStringLiteral(".png"), 20, 20, [waves = waves](QPainter &p, const QRectF &r, State) {
            speaker(p, r, waves, QColor(0xD8, 0xDC, 0xE2));
        });
    }
    make(QStringLiteral("knob.png"), 16, 16, [](QPainter &p, const QRectF &r, State) {
        // The gradient focus is fixed at (6,5) in the 16 px image, placing the highlight up and to
        // the left.
        QRadialGradient g(QPointF(6, 5), 9);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(0xB0, 0xB4, 0xBA));
        p.setPen(QPen(QColor(0x55, 0x5a, 0x60), 1));
        p.setBrush(g);
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(r.center(), 2.5, 2.5);
    });

    // Window chrome.
    makeStates(QStringLiteral("title_close"), 24, 22,
               [](QPainter &p, const QRectF &r, State s) { titleButton(p, r, s, 0); });
    makeStates(QStringLiteral("title_maximize"), 24, 22,
               [](QPainter &p, const QRectF &r, State s) { titleButton(p, r, s, 1); });
    makeStates(QStringLiteral("title_minimize"), 24, 22,
               [](QPainter &p, const QRectF &r, State s) { titleButton(p, r, s, 2); });
    // The state picks only the stroke colour; this button has no background.
    makeStates(QStringLiteral("close"), 14, 14, [](QPainter &p, const QRectF &r, State s) {
        QPen pen(s == State::Normal ? QColor(0x6a, 0x6a, 0x6a) : s == State::Hover ? QColor(0xC8, 0x3A, 0x3A)
                                                                                   : QColor(0x8A, 0x20, 0x20),
                 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF g = r.adjusted(3, 3, -3, -3);
        p.drawLine(g.topLeft(), g.bottomRight());
        p.drawLine(g.topRight(), g.bottomLeft());
    });
    makeStates(QStringLiteral("tab_new"), 22, 22, [](QPainter &p, const QRectF &r, State s) {
        // Both gradient stops go through stateTint, so hover and press shift the whole panel. The
        // plus sign keeps 6 px from every edge.
        roundedPanel(p, r.adjusted(1, 1, -1, -1), 4, stateTint(kLight, s), stateTint(QColor(0xD0, 0xD0, 0xD0), s),
                     QColor(0x9A, 0x9A, 0x9A));
        QPen pen(s == State::Pressed ? kAccentDark : kAccent, 2.4);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(r.center().x(), 6), QPointF(r.center().x(), r.height() - 6));
        p.drawLine(QPointF(6, r.center().y()), QPointF(r.width() - 6, r.center().y()));
    });
    // The filled circle behind the cross appears only on hover and press.
    makeStates(QStringLiteral("tab_close"), 12, 12, [](QPainter &p, const QRectF &r, State s) {
        if (s != State::Normal) {
            p.setPen(Qt::NoPen);
            p.setBrush(s == State::Hover ? QColor(0xC8, 0x3A, 0x3A) : QColor(0x8A, 0x20, 0x20));
            p.drawEllipse(r);
        }
        QPen pen(s == State::Normal ? QColor(0x70, 0x70, 0x70) : QColor(Qt::white), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QRectF g = r.adjusted(3.5, 3.5, -3.5, -3.5);
        p.drawLine(g.topLeft(), g.bottomRight());
        p.drawLine(g.topRight(), g.bottomLeft());
    });
    // The integer chooses the mark: 0 draws an empty box, 1 a bar and 2 a tick. The State argument
    // is ignored here.
    for (auto [name, state] : {std::pair{QStringLiteral("check.png"), 0}, {QStringLiteral("check_checked.png"), 2},
                               {QStringLiteral("check_partial.png"), 1}}) {
        make(name, 14, 14, [state = state](QPainter &p, const QRectF &r, State) {
            roundedPanel(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 3, QColor(0xFA, 0xFA, 0xFA), QColor(0xD8, 0xD8, 0xD8),
                         QColor(0x80, 0x80, 0x80));
            if (state == 2) {
                QPen pen(kAccentDark, 2);
                pen.setCapStyle(Qt::RoundCap);
                p.setPen(pen);
                p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(6, 10), QPointF(10.5, 3.5)}));
            } else if (state == 1) {
                p.setPen(Qt::NoPen);
                p.setBrush(kAccent);
                p.drawRoundedRect(QRectF(3.5, 5.5, 7, 3), 1, 1);
            }
        });
    }

    // Marks and icons.
    make(QStringLiteral("logo.png"), 41, 41, [](QPainter &p, const QRectF &r, State) { logoMark(p, r); });
    // The same mark is drawn at 64 px.
    make(QStringLiteral("Orvane.png"), 64, 64, [](QPainter &p, const QRectF &r, State) { logoMark(p, r); });
    // The 16×18 image holds a 16×16 mark at y = 1, leaving a one-pixel row above and below.
    make(QStringLiteral("OV_icon.png"), 16, 18,
         [](QPainter &p, const QRectF &, State) { logoMark(p, QRectF(0, 1, 16, 16)); });
    make(QStringLiteral("folder.png"), 41, 41, [](QPainter &p, const QRectF &r, State) { folderIcon(p, r); });
    // The triangle's apex is at the top centre. The "!" is drawn 12 px lower so that it sits in
    // the triangle's wider lower part.
    make(QStringLiteral("alert.png"), 48, 48, [](QPainter &p, const QRectF &r, State) {
        QPainterPath t;
        t.moveTo(r.center().x(), 4);
        t.lineTo(r.width() - 3, r.height() - 5);
        t.lineTo(3, r.height() - 5);
        t.closeSubpath();
        QLinearGradient g(0, 0, 0, r.height());
        g.setColorAt(0, QColor(0xFF, 0xD5, 0x4F));
        g.setColorAt(1, QColor(0xF0, 0xA0, 0x20));
        p.setPen(QPen(QColor(0xA0, 0x68, 0x10), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(g);
        p.drawPath(t);
        text(p, r.adjusted(0, 12, 0, 0), QStringLiteral("!"), 26, true, QColor(0x3a, 0x2a, 0x08));
    });
    make(QStringLiteral("ok.png"), 48, 48, [](QPainter &p, const QRectF &r, State) {
        roundBadge(p, r, QColor(0x3C, 0xA8, 0x4C), [](QPainter &q, QRectF d) {
            QPen pen(Qt::white, 4.5);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            q.setPen(pen);
            q.setBrush(Qt::NoBrush);
            // The tick's points are fractions of the disc, so it scales with the badge.
            q.drawPolyline(QPolygonF({QPointF(d.left() + d.width() * 0.27, d.top() + d.height() * 0.52),
                                      QPointF(d.left() + d.width() * 0.44, d.top() + d.height() * 0.7),
                                      QPointF(d.left() + d.width() * 0.75, d.top() + d.height() * 0.32)}));
        });
    });
    make(QStringLiteral("Error.png"), 48, 48, [](QPainter &p, const QRectF &r, State) {
        roundBadge(p, r, QColor(0xD0, 0x3B, 0x3B), [](QPainter &q, QRectF d) {
            QPen pen(Qt::white, 4.5);
            pen.setCapStyle(Qt::RoundCap);
            q.setPen(pen);
            const QRectF g = d.adjusted(d.width() * 0.3, d.height() * 0.3, -d.width() * 0.3, -d.height() * 0.3);
            q.drawLine(g.topLeft(), g.bottomRight());
            q.drawLine(g.topRight(), g.bottomLeft());
        });
    });
    // The badge fills a 74×74 square at y = 2 inside the 74×78 image, so r is unused. The glyph
    // offsets are pixels from d.top(), which is 4 after roundBadge's inset. The stem runs 14–38,
    // the arrowhead 36–52, and the base bar 54–58.
    make(QStringLiteral("updates.png"), 74, 78, [](QPainter &p, const QRectF &r, State) {
        roundBadge(p, QRectF(0, 2, 74, 74), kAccent, [](QPainter &q, QRectF d) {
            q.setPen(Qt::NoPen);
            q.setBrush(Qt::white);
            const QPointF c = d.center();
            q.drawRect(QRectF(c.x() - 5, d.top() + 14, 10, 24));
            QPolygonF arrow;
            arrow << QPointF(c.x() - 15, d.top() + 36) << QPointF(c.x() + 15, d.top() + 36)
                  << QPointF(c.x(), d.top() + 52);
            q.drawPolygon(arrow);
            q.drawRoundedRect(QRectF(c.x() - 17, d.top() + 54, 34, 4), 2, 2);
        });
        Q_UNUSED(r)
    });
    make(QStringLiteral("icon2.png"), 65, 76, [](QPainter &p, const QRectF &r, State) {
        roundedPanel(p, r.adjusted(3, 3, -3, -3), 10, QColor(0xF6, 0xF6, 0xF6), QColor(0xD6, 0xD6, 0xD6),
                     QColor(0xA0, 0xA0, 0xA0));
        magnifier(p, QRectF(14, 16, 38, 38), kAccentDark);
        text(p, QRectF(0, 56, 65, 16), QStringLiteral("Search"), 10, true, QColor(0x4a, 0x4a, 0x4a));
    });
    make(QStringLiteral("icon1.png"), 65, 76, [](QPainter &p, const QRectF &r, State) {
        roundedPanel(p, r.adjusted(3, 3, -3, -3), 10, QColor(0xF6, 0xF6, 0xF6), QColor(0xD6, 0xD6, 0xD6),
                     QColor(0xA0, 0xA0, 0xA0));
        linkGlyph(p, QRectF(12, 12, 41, 41), QColor(0xC8, 0x3A, 0x3A));
        text(p, QRectF(0, 56, 65, 16), QStringLiteral("URL"), 10, true, QColor(0x4a, 0x4a, 0x4a));
    });
    // Returns a painter that copies the title and body, so it stays valid after the factory
    // returns. The title takes one line at the top, and the body is word-wrapped from 24 px down.
    // The body is drawn directly because text() does not wrap.
    auto tooltip = [](const QString &title, const QString &body) {
        return [title, body](QPainter &p, const QRectF &r, State) {
            roundedPanel(p, r.adjusted(1, 1, -1, -1), 6, QColor(0xFF, 0xFF, 0xF4), QColor(0xF4, 0xF0, 0xD8),
                         QColor(0xB8, 0xB0, 0x80));
            text(p, r.adjusted(10, 6, -10, 0), title, 12, true, QColor(0x30, 0x30, 0x30), Qt::AlignTop | Qt::AlignLeft);
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(10);
            p.setFont(f);
            p.setPen(QColor(0x50, 0x50, 0x50));
            p.drawText(r.adjusted(10, 24, -10, -6), Qt::TextWordWrap | Qt::AlignTop | Qt::AlignLeft, body);
        };
    };
    make(QStringLiteral("OV.png"), 194, 82,
         tooltip(QStringLiteral("Search mode"),
                 QStringLiteral("Type an artist and a song title, then press Enter to list the tracks.")));
    make(QStringLiteral("url_tip.png"), 194, 117,
         tooltip(QStringLiteral("Video address mode"),
                 QStringLiteral("Paste the address of a video page to save that video as an audio or video file "
                                "of the format and quality you choose.")));

    // Styled controls.
    makeStates(QStringLiteral("blue_button"), 125, 25, [](QPainter &p, const QRectF &r, State s) {
        // Both gradient stops derive from one tinted base. makeStates is not asked for a disabled
        // variant here.
        const QColor base = stateTint(kAccent, s);
        roundedPanel(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 4, base.lighter(125), base.darker(115), kAccentDark.darker(130));
    });
    // The loop's State goes to make's last parameter and reaches the painter as s. Only Normal and
    // Hover files are written.
    for (auto [name, state] : {std::pair{QStringLiteral("button.png"), State::Normal},
                               {QStringLiteral("button_hover.png"), State::Hover}}) {
        make(name, 100, 25, [](QPainter &p, const QRectF &r, State s) {
            roundedPanel(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 4, s == State::Hover ? QColor(0xE4, 0xF2, 0xF8) : kLight,
                         s == State::Hover ? QColor(0xC4, 0xDE, 0xEA) : QColor(0xD2, 0xD2, 0xD2),
                         QColor(0x9A, 0x9A, 0x9A));
        }, state);
    }
    for (auto [name, state] : {std::pair{QStringLiteral("down.png"), State::Normal},
                               {QStringLiteral("down_pressed.png"), State::Pressed}}) {
        // The triangle fills the whole 10×6 image, point downward.
        make(name, 10, 6, [](QPainter &p, const QRectF &r, State s) {
            p.setPen(Qt::NoPen);
            p.setBrush(s == State::Pressed ? kAccentDark : QColor(0x50, 0x50, 0x50));
            p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(r.width(), 0), QPointF(r.center().x(), r.height())}));
        }, state);
    }
    // A factory for up and down triangles. They use the full width with 3 px top and bottom
    // margins, and the state chooses the colour.
    auto arrow = [](bool up) {
        return [up](QPainter &p, const QRectF &r, State s) {
            p.setPen(Qt::NoPen);
            p.setBrush(s == State::Normal ? QColor(0x6a, 0x6a, 0x6a) : s == State::Hover ? kAccent : kAccentDark);
            const qreal top = 3, bottom = r.height() - 3;
            if (up)
                p.drawPolygon(QPolygonF({QPointF(0, bottom), QPointF(r.width(), bottom), QPointF(r.center().x(), top)}));
            else
                p.drawPolygon(QPolygonF({QPointF(0, top), QPointF(r.width(), top), QPointF(r.center().x(), bottom)}));
        };
    };
    // The "hide" arrow points down and the "open" arrow points up.
    makeStates(QStringLiteral("hide"), 9, 12, arrow(false));
    makeStates(QStringLiteral("open"), 9, 12, arrow(true));
    auto radio = [](QPainter &p, const QRectF &r, State s) {
        const QRectF d = r.adjusted(1, 1, -1, -1);
        // A radius of half the width turns the rounded panel into a circle.
        roundedPanel(p, d, d.width() / 2, s == State::Hover ? QColor(0xE8, 0xF6, 0xFB) : QColor(0xFA, 0xFA, 0xFA),
                     QColor(0xD0, 0xD0, 0xD0), s == State::Normal ? QColor(0x90, 0x90, 0x90) : kAccent);
        // The inner dot shows only for Active and Pressed.
        if (s == State::Active || s == State::Pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(s == State::Pressed ? kAccentDark : kAccent);
            p.drawEllipse(d.center(), d.width() * 0.25, d.width() * 0.25);
        }
    };
    makeStates(QStringLiteral("radio_button"), 18, 18, radio);
    // The Active variant is written separately because makeStates never requests it.
    make(QStringLiteral("radio_button_active.png"), 18, 18, radio, State::Active);
    make(QStringLiteral("search.png"), 255, 28, [](QPainter &p, const QRectF &r, State) {
        roundedPanel(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 7, QColor(0xFF, 0xFF, 0xFF), QColor(0xF2, 0xF2, 0xF2),
                     QColor(0x8E, 0x8E, 0x8E));
    });
    make(QStringLiteral("glyph_search.png"), 16, 16,
         [](QPainter &p, const QRectF &r, State) { magnifier(p, r, QColor(0x70, 0x70, 0x70)); });
    make(QStringLiteral("glyph_search_.png"), 16, 16,
         [](QPainter &p, const QRectF &r, State) { magnifier(p, r, kAccent); });
    make(QStringLiteral("pop-up_window_shadow.png"), 265, 125, [](QPainter &p, const QRectF &r, State) {
        const QRectF panel = r.adjusted(8, 8, -8, -8);
        shadow(p, panel, 7, 6);
        roundedPanel(p, panel, 6, QColor(0xFC, 0xFC, 0xFC), QColor(0xE6, 0xE6, 0xE6), QColor(0xA8, 0xA8, 0xA8));
    });

    // The splash and the wait frames are drawn last, after all fixed-size controls.
    makeSplash();
    makeWaitFrames();
}

// The product mark on its own, the same drawing as logo.png, at every size.
bool makeIcons()
{
    // These are the sizes of the hicolor icon theme. Each size gets its own numbered folder under
    // the output directory.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QString::number(size);
        // The first folder that cannot be created stops the loop; sizes already written stay on
        // disk, and main returns 1.
        if (!QDir(g_outDir).mkpath(folder))
            return false;
        make(folder + QStringLiteral("/velotune.png"), size, size,
             [](QPainter &p, const QRectF &r, State) { logoMark(p, r); });
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // QFont and text drawing need a QGuiApplication to exist before any painting starts.
    QGuiApplication app(argc, argv);
    // Icon mode needs exactly "--icons <dir>". Otherwise exactly one argument is accepted, so
    // three arguments without --icons fall through to the usage message and exit code 2.
    const bool icons = argc == 3 && qstrcmp(argv[1], "--icons") == 0;
    if (argc != 2 && !icons) {
        QTextStream(stderr) << "usage: velotune-imagegen [--icons] <output directory>" << Qt::endl;
        return 2;
    }
    // The directory is always the last argument. It is decoded with the local 8-bit encoding, as
    // argv arrives from the shell.
    g_outDir = QString::fromLocal8Bit(argv[argc - 1]);
    // mkpath also succeeds when the directory already exists.
    if (!QDir().mkpath(g_outDir)) {
        QTextStream(stderr) << "cannot create " << g_outDir << Qt::endl;
        return 1;
    }
    if (icons)
        return makeIcons() ? 0 : 1;
    // Individual write failures in makeAll only print to stderr, so this path always returns 0.
    makeAll();
    return 0;
}
