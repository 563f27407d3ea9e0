/*
 * Checks how TabPainter fills and writes rows by painting single cells into images and reading
 * pixel colours back. paintCell draws one cell onto a magenta ground, so anything the painter did
 * not touch stays magenta. The table-driven case covers the even/odd striping, the playing row,
 * and selection and hover, which take precedence over the playing colour. The other tests cover
 * the itemChanged signal of setPlayingItem and the return to striping, clipping of a long title
 * without an ellipsis, and the playing row as drawn by a real TabSearch view.
 */
#include "tabs/TabPainter.h"
#include "tabs/TabSearch.h"
#include "tabs/WaitWidget.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>

namespace {
// Size of one painted cell; paintCell makes the image 40 pixels wider than the cell, so drawing
// past the cell's right edge shows up there.
const QSize kCell(220, 22);

// Compares only red, green and blue, each within the tolerance; alpha is ignored. For example,
// (250, 250, 250) is near white at tolerance 60.
bool near(QColor a, QColor b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Whether some pixel inside rect has (nearly) the given colour.
bool hasInk(const QImage &image, const QRect &rect, QColor ink)
{
    // Both bounds are inclusive because QRect's bottom() and right() are the last pixels inside
    // it. The scan stops at the first match, and the tolerance of 60 lets anti-aliased glyph edges
    // count as ink.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (near(image.pixelColor(x, y), ink, 60))
                return true;
    return false;
}

// Paints one cell of the tree into an image the size of the cell, on a
// magenta ground that shows what the painter left untouched.
QImage paintCell(TabPainter &painter, QTreeWidget &tree, int nRow, QStyle::State state, int nWidth = kCell.width())
{
    QImage image(nWidth + 40, kCell.height(), QImage::Format_ARGB32);
    // The magenta fill marks every pixel that the painter leaves untouched.
    image.fill(Qt::magenta);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), QSize(nWidth, kCell.height()));
    // State_Enabled is always set, so the state argument only adds selection or hover.
    option.state = QStyle::State_Enabled | state;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // The tree's own font is used so that font metrics computed in a test match what was painted.
    option.font = tree.font();
    QPainter p(&image);
    painter.paint(&p, option, tree.model()->index(nRow, 0));
    return image;
}
} // namespace

class TestTabPainter : public QObject
{
    Q_OBJECT

private slots:
    void backgrounds_data();
    void backgrounds();
    void clearingThePlayingRowRestoresStriping();
    void longTitleIsCutWithoutEllipsis();
    void searchTabShowsThePlayingRow();
};

void TestTabPainter::backgrounds_data()
{
    // The state column is an int because the QStyle::State flags are stored as int here and
    // converted back in backgrounds().
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("text");

    const int none = int(QStyle::State_None);
    const int selected = int(QStyle::State_Selected);
    const int hovered = int(QStyle::State_MouseOver);
    const QColor black(Qt::black), white(Qt::white);
    QTest::newRow("even row") << 0 << false << none << white << black;
    QTest::newRow("odd row") << 1 << false << none << QColor(242, 245, 249) << black;
    // Row 1 is an odd row, so its stripe colour would show if the playing colour did not replace
    // it.
    QTest::newRow("playing") << 1 << true << none << QColor("#0288c0") << white;
    QTest::newRow("selected") << 0 << false << selected << QColor("#a2c6e8") << black;
    QTest::newRow("hovered") << 0 << false << hovered << QColor("#dcebf8") << black;
    // Selection wins over playing, for both the fill and the text colour; hover does the same in
    // the next row.
    QTest::newRow("selected playing") << 1 << true << selected << QColor("#a2c6e8") << black;
    QTest::newRow("hovered playing") << 1 << true << hovered << QColor("#dcebf8") << black;
    QTest::newRow("selected and hovered") << 0 << false << (selected | hovered) << QColor("#a2c6e8")
                                          << black;
}

void TestTabPainter::backgrounds()
{
    QFETCH(int, row);
    QFETCH(bool, playing);
    QFETCH(int, state);
    QFETCH(QColor, fill);
    QFETCH(QColor, text);

    QTreeWidget tree;
    // Three rows, so that rows 0 and 1 both exist. The wide W and M glyphs leave plenty of ink to
    // find.
    for (int i = 0; i < 3; ++i)
        tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("WWWW MMMM %1").arg(i)}));
    TabPainter painter(&tree);
    if (playing)
        painter.setPlayingItem(tree.topLevelItem(row));

    const QImage image = paintCell(painter, tree, row, QStyle::State(state));
    // The 7-pixel inset before the text holds only the background.
    QCOMPARE(image.pixelColor(3, kCell.height() / 2), fill);
    // The top-right pixel of the cell checks that the fill covers the full width and reaches the
    // top line.
    QCOMPARE(image.pixelColor(kCell.width() - 1, 1), fill);
    // The text starts at the 7-pixel inset; a 100-pixel band is enough to find its colour.
    QVERIFY(hasInk(image, QRect(7, 0, 100, kCell.height()), text));
}

void TestTabPainter::clearingThePlayingRowRestoresStriping()
{
    QTreeWidget tree;
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("a")}));
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("b")}));
    TabPainter painter(&tree);
    int changes = 0;
    // Counts every itemChanged emission.
    connect(&painter, &TabPainter::itemChanged, this, [&changes] { ++changes; });

    painter.setPlayingItem(tree.topLevelItem(1));
    // A second call with the row that is already playing.
    painter.setPlayingItem(tree.topLevelItem(1));
    QCOMPARE(changes, 2); // every call, even for the same row
    // Pixel (3, 5) lies in the inset before the text, so it holds only the background.
    QCOMPARE(paintCell(painter, tree, 1, QStyle::State_None).pixelColor(3, 5), QColor("#0288c0"));
    QCOMPARE(paintCell(painter, tree, 0, QStyle::State_None).pixelColor(3, 5), QColor(Qt::white));

    // Passing nullptr clears the playing row and also emits itemChanged.
    painter.setPlayingItem(nullptr);
    QCOMPARE(changes, 3);
    // Row 1 returns to the odd-row stripe colour.
    QCOMPARE(paintCell(painter, tree, 1, QStyle::State_None).pixelColor(3, 5), QColor(242, 245, 249));
}

void TestTabPainter::longTitleIsCutWithoutEllipsis()
{
    QTreeWidget tree;
    // A title of 200 M characters is far wider than the 120-pixel cell.
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QString(200, QLatin1Char('M'))}));
    TabPainter painter(&tree);
    const int nWidth = 120;
    const QImage image = paintCell(painter, tree, 0, QStyle::State_None, nWidth);

    // Nothing is drawn past the text rectangle (the cell plus two pixels).
    for (int y = 0; y < image.height(); ++y)
        for (int x = nWidth + 2; x < image.width(); ++x)
            QCOMPARE(image.pixelColor(x, y), QColor(Qt::magenta));
    // The letters run up to the edge at full height; an ellipsis would leave
    // only dots on the base line there.
    const QFontMetrics metrics(tree.font());
    // Top of the capital letters in a vertically centred line: (cell height - line height) / 2
    // gives the top of the line, adding ascent reaches the base line, subtracting capHeight climbs
    // to the cap tops, and +1 steps just inside them. The probe covers the upper half of the cap
    // height over the last 8 pixels of the cell, which ellipsis dots on the base line would not
    // reach.
    const int top = (kCell.height() - metrics.height()) / 2 + metrics.ascent() - metrics.capHeight() + 1;
    QVERIFY(hasInk(image, QRect(nWidth - 8, top, 8, metrics.capHeight() / 2), Qt::black));
}

void TestTabPainter::searchTabShowsThePlayingRow()
{
    // A search tab with no plug-in factories and no parent.
    TabSearch tab({}, nullptr);
    for (int i = 0; i < 3; ++i)
        tab.recordFound(QString(), QStringLiteral("Title %1").arg(i), 100.0, QStringLiteral("http://a/"),
                        QString());
    // The resize gives the view a size so that its rows are laid out.
    tab.resize(500, 300);
    // Hidden so that the start page does not cover the rows in the grab.
    tab.waitWidget()->hide();
    tab.painter()->setPlayingItem(tab.topLevelItem(1));
    // The grab is in viewport coordinates, the same coordinates that visualItemRect returns.
    const QImage image = tab.viewport()->grab().toImage();

    // A point 3 pixels in from the row's left edge at its vertical centre, inside the
    // background-only inset.
    auto leftOfRow = [&tab](int nRow) {
        const QRect rect = tab.visualItemRect(tab.topLevelItem(nRow));
        return QPoint(rect.left() + 3, rect.center().y());
    };
    QCOMPARE(image.pixelColor(leftOfRow(0)), QColor(Qt::white));
    QCOMPARE(image.pixelColor(leftOfRow(1)), QColor("#0288c0"));
    QCOMPARE(image.pixelColor(leftOfRow(2)), QColor(Qt::white));
    const QRect playing = tab.visualItemRect(tab.topLevelItem(1));
    // The playing row's text, past the 7-pixel inset, is white.
    QVERIFY(hasInk(image, playing.adjusted(7, 0, 0, 0), Qt::white));
}

QTEST_MAIN(TestTabPainter)
#include "test_tab_painter.moc"
