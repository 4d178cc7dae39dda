#include "collector/links/SerialLink.h"

#include "shared/cnst/Codepage.h"

namespace ats::links {

namespace {

QSerialPort::Parity toQt(Parity parity) {
    switch (parity) {
    case Parity::None:
        return QSerialPort::NoParity;
    case Parity::Odd:
        return QSerialPort::OddParity;
    case Parity::Even:
        return QSerialPort::EvenParity;
    case Parity::Mark:
        return QSerialPort::MarkParity;
    case Parity::Space:
        return QSerialPort::SpaceParity;
    }
    return QSerialPort::OddParity;
}

QSerialPort::StopBits toQt(StopBits stopBits) {
    switch (stopBits) {
    case StopBits::One:
        return QSerialPort::OneStop;
    case StopBits::OneAndHalf:
        return QSerialPort::OneAndHalfStop;
    case StopBits::Two:
        return QSerialPort::TwoStop;
    }
    return QSerialPort::OneStop;
}

QSerialPort::FlowControl toQt(FlowControl flow) {
    switch (flow) {
    case FlowControl::None:
        return QSerialPort::NoFlowControl;
    case FlowControl::Hardware:
        return QSerialPort::HardwareControl;
    case FlowControl::Software:
        return QSerialPort::SoftwareControl;
    }
    return QSerialPort::HardwareControl;
}

} // namespace

SerialLink::SerialLink(QObject* parent) : Link(parent) {
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

SerialLink::~SerialLink() {
    m_port.disconnect(this);
    if (m_port.isOpen())
        m_port.close();
}

QString SerialLink::name() const {
    return cnst::fromCp1251(m_settings.Port);
}

QString SerialLink::failure(const QString& what) const {
    return QStringLiteral("Serial port %1 (%2): %3 (%4)")
        .arg(name(), m_port.portName(), what, m_port.errorString());
}

void SerialLink::open() {
    if (m_port.isOpen())
        return;
    m_port.setPortName(cnst::fromCp1251(serialDevicePath(m_settings.Port)));
    const int rate = m_settings.effectiveBaudRate();
    // The line parameters are applied before opening, so the port opens with them in place.
    if (!m_port.setBaudRate(rate) ||
        !m_port.setDataBits(static_cast<QSerialPort::DataBits>(m_settings.DataBits)) ||
        !m_port.setParity(toQt(m_settings.ParityMode)) || !m_port.setStopBits(toQt(m_settings.Stop)) ||
        !m_port.setFlowControl(toQt(m_settings.Flow))) {
        emit openFailed(failure(QStringLiteral("the line parameters were refused")));
        return;
    }
    if (!m_port.open(QIODevice::ReadWrite)) {
        emit openFailed(failure(QStringLiteral("cannot open")));
        return;
    }
    // DTR on. A device without modem lines (a pseudo-terminal, some adapters) refuses it; the data
    // lines work all the same, so that is not a reason to give up the port.
    if (!m_port.setDataTerminalReady(true))
        m_port.clearError();
    emit opened();
}

void SerialLink::close() {
    if (!m_port.isOpen())
        return;
    // Let the closing strings leave the port before it closes.
    if (m_port.bytesToWrite() > 0)
        m_port.waitForBytesWritten(2000);
    m_port.close();
    emit closed();
}

bool SerialLink::send(std::string_view bytes) {
    if (!m_port.isOpen())
        return false;
    const qint64 written = m_port.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size())) {
        emit problem(failure(QStringLiteral("sending failed")));
        return false;
    }
    return true;
}

void SerialLink::onReadyRead() {
    QByteArray chunk = m_port.readAll();
    if (m_settings.DiscardNull)
        chunk.replace(QByteArrayView("\0", 1), QByteArrayView());
    if (!chunk.isEmpty())
        emit chunkReceived(chunk);
}

void SerialLink::onError(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::UnsupportedOperationError: // a modem line the device does not have
    case QSerialPort::TimeoutError:              // only from the blocking waits
    case QSerialPort::OpenError:                 // reported by open() itself
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
        return;
    case QSerialPort::ResourceError:
        // The device went away (an adapter pulled out): the link is gone.
        if (m_port.isOpen()) {
            const QString reason = failure(QStringLiteral("the device stopped answering"));
            m_port.clearError();
            m_port.close();
            emit problem(reason);
            emit closed();
        }
        return;
    default:
        if (m_port.isOpen())
            emit problem(failure(QStringLiteral("port error %1").arg(static_cast<int>(error))));
        return;
    }
}

} // namespace ats::links
