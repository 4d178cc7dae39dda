#pragma once

#include "collector/links/LinkSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <string_view>

namespace ats::links {

// One live link to the exchange (the Telnet session or the serial port). Links only move bytes and
// report what happens; the dialogue around opening and closing lives in LinkManager.
//
// Signals may be emitted from inside open() and close() (a serial port opens at once), so a caller
// must be ready for them before it calls. Every received data byte reaches chunkReceived exactly
// once and in order.
class Link : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~Link() override = default;

    virtual LinkKind kind() const = 0;
    // What the status bar shows for this link: "Telnet" or the serial port's name.
    virtual QString name() const = 0;

    virtual bool isOpen() const = 0;
    // An attempt to open is under way (opened() or openFailed() is still to come).
    virtual bool isOpening() const = 0;

    // Starts opening. Ends in opened() or openFailed(reason), possibly before this returns.
    // Does nothing while the link is open or opening.
    virtual void open() = 0;

    // Closes an open link (after handing over what was sent) or abandons an attempt to open.
    // closed() is emitted before this returns when the link had been open; an abandoned attempt
    // emits nothing.
    virtual void close() = 0;

    // Sends data bytes as they stand (the Telnet session escapes IAC itself). False when the link
    // is not open or the bytes could not be handed to the system.
    virtual bool send(std::string_view bytes) = 0;

signals:
    void opened();
    void openFailed(const QString& reason);
    // The link closed: by close(), by the peer or by a failure (problem() tells which one first).
    void closed();
    void chunkReceived(const QByteArray& data);
    // Something went wrong on an open link (a write or protocol failure, the line dropped).
    void problem(const QString& reason);
    // The peer stopped taking what the link sends, so the link closed (problem() and closed() came
    // first); it should be opened again as after a silent exchange.
    void stalled();
};

} // namespace ats::links
