#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace ats::cnst {
class IniFile;
}

namespace ats::client {

// What a grid keeps between runs: per column (by its field name) the place, width and visibility,
// and the sort markers in marking order.
struct GridLayout {
    struct Column {
        QString name;
        int visualIndex = 0;
        int width = 0;
        bool visible = true;

        friend bool operator==(const Column&, const Column&) = default;
    };
    struct SortMarker {
        QString name;
        bool descending = false;

        friend bool operator==(const SortMarker&, const SortMarker&) = default;
    };
    std::vector<Column> columns;
    std::vector<SortMarker> sortMarkers;
    bool keepSortMarkers = true; // false: markers are neither written nor read

    friend bool operator==(const GridLayout&, const GridLayout&) = default;
};

// Writes the layout into the ini section named after the grid ("TfMain_grList1"), replacing what
// the section held.
void saveGridLayout(cnst::IniFile& ini, const std::string& section, const GridLayout& layout);
// Reads the layout of the named columns; nullopt when the section holds none. Columns the section
// does not know keep no entry; unknown names in the file are skipped; places are made unique and
// dense in the order read.
std::optional<GridLayout> loadGridLayout(const cnst::IniFile& ini, const std::string& section,
                                         const std::vector<QString>& columnNames, bool keepSortMarkers);

} // namespace ats::client
