#pragma once

#include "collector/links/Link.h"

#include <QSerialPort>

namespace ats::links {

// The serial (COM) port link. Opens at once (opened() or openFailed() is emitted inside open()),
// hands on everything the port has received as one chunk per notification, and drops NUL characters
// when DiscardNull is set.
class SerialLink final : public Link {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SerialLink)

public:
    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;

    // Takes effect at the next open().
    void setPortSettings(ComPortSettings settings) { m_settings = std::move(settings); }
    const ComPortSettings& portSettings() const { return m_settings; }

    LinkKind kind() const override { return LinkKind::Serial; }
    QString name() const override;
    bool isOpen() const override { return m_port.isOpen(); }
    bool isOpening() const override { return false; }
    void open() override;
    void close() override;
    bool send(std::string_view bytes) override;

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    QString failure(const QString& what) const;

    QSerialPort m_port;
    ComPortSettings m_settings;
};

} // namespace ats::links
