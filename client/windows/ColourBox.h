#pragma once

#include <QColor>
#include <QComboBox>

namespace ats::client {

// A drop-down of colours: the default colour first (an invalid QColor), the sixteen standard
// colours, and "Другой..." that opens the colour dialog. colourChosen is emitted only when the user
// picks an entry.
class ColourBox final : public QComboBox {
    Q_OBJECT

public:
    explicit ColourBox(QWidget* parent = nullptr);

    QColor colour() const;
    // Selects the colour's entry (adding it when it is none of the standard ones); no signal.
    void setColour(const QColor& colour);

signals:
    void colourChosen(const QColor& colour);

private:
    void onActivated(int index);
    int addColourEntry(const QColor& colour, const QString& name);

    int m_otherIndex = -1;
    QColor m_current;
};

} // namespace ats::client
