/*
 * Keeps a window's geometry as Base64 text, since saveGeometry() returns binary data; the window
 * needs its final object name before either call, as that selects the section.
 */
#include "client/windows/WindowPlacement.h"

#include "client/core/DataModule.h"

#include <QByteArray>
#include <QWidget>

namespace ats::client {

namespace {

constexpr const char* kPlacementKey = "Placement";

} // namespace

void restorePlacement(DataModule& dataModule, QWidget* window) {
    const std::string section = window->objectName().toStdString();
    const std::string stored = dataModule.ini().readString(section, kPlacementKey, "");
    if (!stored.empty())
        window->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(stored)));
}

void savePlacement(DataModule& dataModule, const QWidget* window) {
    const std::string section = window->objectName().toStdString();
    const std::string value = window->saveGeometry().toBase64().toStdString();
    // An unchanged geometry returns before saveIni(), so closing an unmoved window does not
    // rewrite the ini file here.
    if (dataModule.ini().readString(section, kPlacementKey, "") == value)
        return;
    dataModule.ini().writeString(section, kPlacementKey, value);
    dataModule.saveIni();
}

} // namespace ats::client
