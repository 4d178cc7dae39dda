#pragma once

#include "collector/links/LinkSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace ats::collector {

// "Settup Com-port...": the serial port's settings (port, rate, data bits, parity, stop bits,
// flow control, NUL handling). The caller stores what settings() returns after exec().
class TfComPort final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfComPort)

public:
    explicit TfComPort(const links::ComPortSettings& settings, QWidget* parent = nullptr);

    links::ComPortSettings settings() const;

private:
    links::ComPortSettings m_original;
    QComboBox* m_port;
    QComboBox* m_baudRate;
    QComboBox* m_dataBits;
    QComboBox* m_parity;
    QComboBox* m_stopBits;
    QComboBox* m_flow;
    QCheckBox* m_discardNull;
};

} // namespace ats::collector
