/*
 * Turns a grid's layout into the keys of one ini section and back again. Both directions build
 * their per-column keys with the same helper, so what saving writes is what loading looks up.
 * Saving clears the section first; loading starts from the caller's column list, renumbers the
 * places and then takes up the sort markers if they are wanted.
 */
#include "client/core/GridLayoutStore.h"

#include "shared/cnst/IniFile.h"

#include <QStringList>

#include <algorithm>

namespace ats::client {

namespace {

std::string key(const QString& column, const char* what) {
    return (column + QLatin1Char('.') + QLatin1String(what)).toStdString();
}

const char* const kSortMarkersKey = "SortMarkers";

} // namespace

void saveGridLayout(cnst::IniFile& ini, const std::string& section, const GridLayout& layout) {
    // Without this, columns and markers of an earlier layout would stay beside the new ones and be
    // read back.
    ini.eraseSection(section);
    for (const GridLayout::Column& column : layout.columns) {
        ini.writeInt(section, key(column.name, "Index"), column.visualIndex);
        ini.writeInt(section, key(column.name, "Width"), column.width);
        ini.writeBool(section, key(column.name, "Visible"), column.visible);
    }
    if (!layout.keepSortMarkers)
        return;
    // Kept in marking order, e.g. "NAME:asc,COST:desc", so a column name must hold neither ',' nor
    // ':'.
    QStringList markers;
    for (const GridLayout::SortMarker& marker : layout.sortMarkers)
        markers << marker.name + (marker.descending ? QStringLiteral(":desc") : QStringLiteral(":asc"));
    ini.writeString(section, kSortMarkersKey, markers.join(QLatin1Char(',')).toStdString());
}

std::optional<GridLayout> loadGridLayout(const cnst::IniFile& ini, const std::string& section,
                                         const std::vector<QString>& columnNames, bool keepSortMarkers) {
    if (!ini.hasSection(section))
        return std::nullopt;
    GridLayout layout;
    layout.keepSortMarkers = keepSortMarkers;
    for (const QString& name : columnNames) {
        // The Index key alone decides whether a column is known; a missing Width then gives 0, a
        // missing Visible true.
        if (!ini.hasKey(section, key(name, "Index")))
            continue;
        GridLayout::Column column;
        column.name = name;
        column.visualIndex = ini.readInt(section, key(name, "Index"), 0);
        column.width = std::max(0, ini.readInt(section, key(name, "Width"), 0));
        column.visible = ini.readBool(section, key(name, "Visible"), true);
        layout.columns.push_back(column);
    }
    // Dense places 0, 1, ... in the stored order (a hand-edited file may repeat or skip some).
    std::stable_sort(layout.columns.begin(), layout.columns.end(),
                     [](const GridLayout::Column& a, const GridLayout::Column& b) {
                         return a.visualIndex < b.visualIndex;
                     });
    // Stored places 5, 2, 2 of columns A, B, C become B 0, C 1, A 2; the stable sort keeps equal
    // places in the order of columnNames.
    for (std::size_t i = 0; i < layout.columns.size(); ++i)
        layout.columns[i].visualIndex = static_cast<int>(i);
    if (keepSortMarkers) {
        const QString stored = QString::fromStdString(ini.readString(section, kSortMarkersKey));
        for (const QString& entry : stored.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
            if (std::find(columnNames.begin(), columnNames.end(), name) == columnNames.end())
                continue;
            // A missing or unknown suffix reads as ascending.
            layout.sortMarkers.push_back(
                {name, entry.section(QLatin1Char(':'), 1)
                               .trimmed()
                               .compare(QStringLiteral("desc"), Qt::CaseInsensitive) == 0});
        }
    }
    return layout;
}

} // namespace ats::client
