#pragma once

// The report folder: the fixed print template and the tree of templates behind the two report
// menus.

#include <QString>

#include <vector>

namespace ats::reports {

// The print template's name without its extension; it is also the default export template.
inline const QString kPrintTemplateName = QStringLiteral("Звонки за период 1");
// The menus' root under the report folder.
inline const QString kMenuFolder = QStringLiteral("miReports");

// reportFolder (PathFrf, with a final separator) + the print template's file name.
QString printTemplatePath(const QString& reportFolder);
QString menuRootPath(const QString& reportFolder);

struct ReportMenuNode {
    QString caption; // folder name, or file name without its extension
    QString path;    // the template file (empty for a folder)
    std::vector<ReportMenuNode> children;
    bool isFolder() const { return path.isEmpty(); }
};

// The sub-folders of folder (each filled the same way) and then its files with the extension
// (".rpt" or ".txr"), both in name order. A missing folder gives no entries.
std::vector<ReportMenuNode> scanReportFolder(const QString& folder, const QString& extension);

} // namespace ats::reports
