/*
 * A combo box whose entries carry a swatch as icon and the QColor as item data, so the selected
 * colour is read back from the item. A colour without an entry gets one inserted just before the
 * closing dialog entry, and m_otherIndex moves along with that entry. Code selects through
 * setColour, the user through onActivated, and both keep m_current as the last real choice to fall
 * back on.
 */
#include "client/windows/ColourBox.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

namespace ats::client {

namespace {

// A one-pixel pen outlines a rectangle one pixel wider and taller than its size, so 15 by 11
// borders the whole 16 by 12 pixmap. An invalid colour gets a diagonal instead of a fill.
QIcon swatch(const QColor& colour) {
    QPixmap pixmap(16, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    if (colour.isValid()) {
        painter.setBrush(colour);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(0, 11, 15, 0);
    }
    painter.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

} // namespace

ColourBox::ColourBox(QWidget* parent) : QComboBox(parent) {
    addItem(swatch({}), QStringLiteral("По умолчанию"), QVariant());
    const std::pair<QColor, const char*> standard[] = {{QColor(0, 0, 0), "Черный"},
                                                       {QColor(128, 0, 0), "Бордовый"},
                                                       {QColor(0, 128, 0), "Зеленый"},
                                                       {QColor(128, 128, 0), "Оливковый"},
                                                       {QColor(0, 0, 128), "Темно-синий"},
                                                       {QColor(128, 0, 128), "Пурпурный"},
                                                       {QColor(0, 128, 128), "Сине-зеленый"},
                                                       {QColor(128, 128, 128), "Серый"},
                                                       {QColor(192, 192, 192), "Серебристый"},
                                                       {QColor(255, 0, 0), "Красный"},
                                                       {QColor(0, 255, 0), "Салатовый"},
                                                       {QColor(255, 255, 0), "Желтый"},
                                                       {QColor(0, 0, 255), "Синий"},
                                                       {QColor(255, 0, 255), "Фуксия"},
                                                       {QColor(0, 255, 255), "Голубой"},
                                                       {QColor(255, 255, 255), "Белый"}};
    for (const auto& [colour, name] : standard)
        addColourEntry(colour, QString::fromUtf8(name));
    addItem(QStringLiteral("Другой..."));
    m_otherIndex = count() - 1;
    // activated fires for user picks alone, unlike currentIndexChanged, so setColour does not lead
    // into onActivated.
    connect(this, &QComboBox::activated, this, &ColourBox::onActivated);
}

int ColourBox::addColourEntry(const QColor& colour, const QString& name) {
    // While the constructor runs, m_otherIndex is still -1 and entries are appended. Later, with
    // the default at 0 and the standard colours at 1 to 16, the first extra colour goes in at 17
    // and the dialog entry moves to 18.
    const int at = m_otherIndex >= 0 ? m_otherIndex : count();
    insertItem(at, swatch(colour), name, colour);
    if (m_otherIndex >= 0)
        ++m_otherIndex;
    return at;
}

QColor ColourBox::colour() const {
    const QVariant value = currentData();
    return value.isValid() ? value.value<QColor>() : QColor();
}

void ColourBox::setColour(const QColor& colour) {
    const QSignalBlocker blocker(this);
    m_current = colour;
    if (!colour.isValid()) {
        setCurrentIndex(0);
        return;
    }
    for (int i = 1; i < count(); ++i)
        if (i != m_otherIndex && itemData(i).value<QColor>() == colour) {
            setCurrentIndex(i);
            return;
        }
    setCurrentIndex(addColourEntry(colour, colour.name()));
}

void ColourBox::onActivated(int index) {
    if (index == m_otherIndex) {
        const QColor picked = QColorDialog::getColor(m_current.isValid() ? m_current : Qt::black, this);
        if (!picked.isValid()) {
            // The pick has already moved the selection to the dialog entry, so cancelling must put
            // the previous colour back; nothing is emitted.
            setColour(m_current);
            return;
        }
        setColour(picked);
    }
    m_current = colour();
    emit colourChosen(m_current);
}

} // namespace ats::client
