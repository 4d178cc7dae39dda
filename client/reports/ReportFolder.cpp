/*
 * Builds the paths and the menu tree of a report folder straight from the disk on each call, with
 * scanReportFolder calling itself for each sub-folder.
 */
#include "client/reports/ReportFolder.h"

#include "client/reports/ReportTemplate.h"

#include <QDir>
#include <QFileInfo>

namespace ats::reports {

QString printTemplatePath(const QString& reportFolder) {
    return QDir(reportFolder).filePath(kPrintTemplateName + QLatin1String(kBandedExtension));
}

QString menuRootPath(const QString& reportFolder) {
    return QDir(reportFolder).filePath(kMenuFolder);
}

std::vector<ReportMenuNode> scanReportFolder(const QString& folder, const QString& extension) {
    std::vector<ReportMenuNode> nodes;
    const QDir dir(folder);
    if (!dir.exists())
        return nodes;
    // Without NoDotAndDotDot the scan would enter "." and never stop descending. A sub-folder with
    // no matching file still becomes a node, with no children.
    for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        ReportMenuNode node;
        node.caption = sub.fileName();
        node.children = scanReportFolder(sub.filePath(), extension);
        nodes.push_back(std::move(node));
    }
    for (const QFileInfo& file : dir.entryInfoList({QLatin1Char('*') + extension}, QDir::Files, QDir::Name)) {
        ReportMenuNode node;
        // Cuts by length, so "a.b.rpt" with ".rpt" gives "a.b".
        node.caption = file.fileName().left(file.fileName().size() - extension.size());
        node.path = file.filePath();
        nodes.push_back(std::move(node));
    }
    return nodes;
}

} // namespace ats::reports
