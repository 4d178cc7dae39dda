/*
 * Turns a ComPortSettings into widgets and back. The constructor keeps a copy of the settings it
 * is given, builds the form and preselects the current values; settings() starts from that copy
 * and overwrites what the widgets hold, so a field without a widget passes through unchanged. The
 * parity, stop bits and flow control boxes are tied to their enums by list position alone, in both
 * directions. The dialog itself stores nothing and opens no port.
 */
#include "collector/windows/TfComPort.h"

#include "shared/widgets/DialogButtons.h"

#include <QDialogButtonBox>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSerialPortInfo>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace ats::collector {
namespace {

// The first item is current until the caller selects another, because a combo box moves to index 0
// when it gets its first items.
QComboBox* combo(QWidget* parent, const QString& name, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    return box;
}

// The buddy makes the caption's "&" key move the focus to the field. QFormLayout sets a buddy only
// for captions passed as text, so these ready-made labels need it set here.
QLabel* label(QWidget* parent, const QString& name, const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setBuddy(buddy);
    return l;
}

} // namespace

TfComPort::TfComPort(const links::ComPortSettings& settings, QWidget* parent)
    : QDialog(parent), m_original(settings) {
    setObjectName(QStringLiteral("TfComPort"));
    setWindowTitle(QStringLiteral("Serial port"));

    // The usual names first, then the ports this computer has.
    QStringList ports;
    for (int i = 1; i <= 4; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    // A port whose location is already in the list is not added twice.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        if (!ports.contains(info.systemLocation()))
            ports << info.systemLocation();
    m_port = combo(this, QStringLiteral("cbPort"), ports);
    // Must come before setCurrentText(): a box that is not editable ignores a text missing from
    // its list, so a stored device path would not be shown.
    m_port->setEditable(true);
    m_port->setCurrentText(QString::fromStdString(settings.Port));
    m_port->setToolTip(
        QStringLiteral("COM1..COMn stand for /dev/ttyS0..; any other device path is taken as it is"));

    m_baudRate = combo(this, QStringLiteral("cbBaudRate"),
                       {QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                        QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                        QStringLiteral("57600"), QStringLiteral("115200")});
    m_baudRate->setEditable(true);
    // lineEdit() is null until the box is editable, hence the order. The validator limits what is
    // typed, not what setCurrentText() puts in.
    m_baudRate->lineEdit()->setValidator(new QIntValidator(1, 4000000, m_baudRate));
    m_baudRate->setCurrentText(QString::number(settings.effectiveBaudRate()));

    m_dataBits = combo(this, QStringLiteral("cbDataBits"),
                       {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    m_dataBits->setCurrentText(QString::number(settings.DataBits));
    m_parity = combo(this, QStringLiteral("cbParity"),
                     {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                      QStringLiteral("Mark"), QStringLiteral("Space")});
    // Works only while the list has the order and the starting value 0 of links::Parity;
    // settings() casts the index back. The same holds for the stop bits and flow control below.
    m_parity->setCurrentIndex(static_cast<int>(settings.ParityMode));
    m_stopBits = combo(this, QStringLiteral("cbStopBits"),
                       {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    m_stopBits->setCurrentIndex(static_cast<int>(settings.Stop));
    m_flow = combo(this, QStringLiteral("cbFlowControl"),
                   {QStringLiteral("None"), QStringLiteral("Hardware (RTS/CTS)"),
                    QStringLiteral("Software (XON/XOFF)")});
    m_flow->setCurrentIndex(static_cast<int>(settings.Flow));
    m_discardNull = new QCheckBox(QStringLiteral("Discard NUL characters"), this);
    m_discardNull->setObjectName(QStringLiteral("cbDiscardNull"));
    m_discardNull->setChecked(settings.DiscardNull);

    auto* form = new QFormLayout;
    form->addRow(label(this, QStringLiteral("lbPort"), QStringLiteral("&Port:"), m_port), m_port);
    form->addRow(label(this, QStringLiteral("lbBaudRate"), QStringLiteral("&Baud rate:"), m_baudRate),
                 m_baudRate);
    form->addRow(label(this, QStringLiteral("lbDataBits"), QStringLiteral("&Data bits:"), m_dataBits),
                 m_dataBits);
    form->addRow(label(this, QStringLiteral("lbParity"), QStringLiteral("P&arity:"), m_parity), m_parity);
    form->addRow(label(this, QStringLiteral("lbStopBits"), QStringLiteral("&Stop bits:"), m_stopBits),
                 m_stopBits);
    form->addRow(label(this, QStringLiteral("lbFlowControl"), QStringLiteral("&Flow control:"), m_flow),
                 m_flow);
    // The empty caption keeps the check box in the column of the fields.
    form->addRow(QString(), m_discardNull);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(widgets::okCancelButtons(*this));
    setMinimumWidth(320);
}

links::ComPortSettings TfComPort::settings() const {
    // Starting from the copy keeps what the dialog does not edit, including whichever of the two
    // rate fields is not written below.
    links::ComPortSettings s = m_original;
    s.Port = m_port->currentText().trimmed().toStdString();
    const int rate = m_baudRate->currentText().toInt();
    static const int standard[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
    // A rate outside the table goes to CustomBaudRate and leaves BaudRate as it was: 250000 sets
    // the flag and CustomBaudRate. 14400 is in the table though not in the drop-down list, so
    // typing it clears the flag and sets BaudRate.
    s.UseCustomBaudRate = std::find(std::begin(standard), std::end(standard), rate) == std::end(standard);
    if (s.UseCustomBaudRate)
        s.CustomBaudRate = rate;
    else
        s.BaudRate = rate;
    s.DataBits = m_dataBits->currentText().toInt();
    s.ParityMode = static_cast<links::Parity>(m_parity->currentIndex());
    s.Stop = static_cast<links::StopBits>(m_stopBits->currentIndex());
    s.Flow = static_cast<links::FlowControl>(m_flow->currentIndex());
    s.DiscardNull = m_discardNull->isChecked();
    return s;
}

} // namespace ats::collector
