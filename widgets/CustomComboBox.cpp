/*
 * Makes a fixed-size drop-down with bold Arial text, whose frame, arrow and popup are drawn from
 * resource images. A style sheet whose selectors all name the object CustomComboBox does the
 * styling, and the constructor sets that object name to match.
 */
#include "widgets/CustomComboBox.h"

#include "log/Log.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>

namespace {

const char kStyle[] = R"(
QComboBox#CustomComboBox {
    border-image: url(:/Img/button.png);
    color: rgb(60, 60, 60);
    padding-left: 8px;
}
QComboBox#CustomComboBox:on {
    border-image: url(:/Img/button_hover.png);
}
QComboBox#CustomComboBox:disabled {
    color: rgb(160, 160, 160);
}
QComboBox#CustomComboBox::drop-down {
    border: none;
    width: 20px;
}
QComboBox#CustomComboBox::down-arrow {
    image: url(:/Img/down.png);
}
QComboBox#CustomComboBox::down-arrow:on {
    image: url(:/Img/down_pressed.png);
}
QComboBox#CustomComboBox QAbstractItemView {
    background-color: #EFEFEF;
    border: 1px solid #D5D5D5;
    color: rgb(60, 60, 60);
    outline: none;
}
QComboBox#CustomComboBox QAbstractItemView::item {
    padding: 0px 20px;
    min-height: 20px;
}
QComboBox#CustomComboBox QAbstractItemView::item:selected {
    background: qradialgradient(cx:0.5, cy:0.5, radius:0.8, fx:0.5, fy:0.5, stop:0 #2291C0, stop:1 #0B7D9A);
    color: white;
}
)";

} // namespace

CustomComboBox::CustomComboBox(QWidget *parent)
    : QComboBox(parent)
{
    VT_SCOPE("CustomComboBox::CustomComboBox");
    setObjectName(QStringLiteral("CustomComboBox"));
    // 100 by 25 pixels regardless of the length of the items, which must fit that width.
    setFixedSize(100, 25);
    QFont boldFont(QStringLiteral("Arial"));
    boldFont.setWeight(QFont::Bold);
    setFont(boldFont);
    // The default delegate of a combo box popup ignores item style sheets.
    setItemDelegate(new QStyledItemDelegate(this));
    setStyleSheet(QLatin1String(kStyle));
}
