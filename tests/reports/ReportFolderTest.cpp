// The report folder's tree behind the menus, and the shipped templates: each one reads.

#include "client/reports/ReportFolder.h"
#include "client/reports/ReportTemplate.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <filesystem>
#include <fstream>

namespace {

using namespace ats::reports;

// Creates an empty file along with its folders. create_directories accepts folders that are
// already there, so calls can come in any order.
void touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "";
}

TEST(ReportFolder, SubFoldersFirstThenTemplatesOfTheKind) {
    ats::test::TempDir dir;
    const auto root = dir.path() / "miReports";
    // "b" is made before "a", so the order checked below has to come from sorting and not from
    // creation.
    touch(root / "b.rpt");
    touch(root / "a.rpt");
    touch(root / "plain.txr");
    touch(root / "notes.txt");
    touch(root / "Totals" / "By line.rpt");
    std::filesystem::create_directories(root / "Empty");

    const auto nodes = scanReportFolder(QString::fromStdString(root.string()), QStringLiteral(".rpt"));
    // Two folders and two templates: the .txr and .txt files are left out.
    ASSERT_EQ(nodes.size(), 4U);
    EXPECT_EQ(nodes[0].caption, QStringLiteral("Empty"));
    EXPECT_TRUE(nodes[0].isFolder());
    EXPECT_TRUE(nodes[0].children.empty());
    EXPECT_EQ(nodes[1].caption, QStringLiteral("Totals"));
    ASSERT_EQ(nodes[1].children.size(), 1U);
    EXPECT_EQ(nodes[1].children[0].caption, QStringLiteral("By line"));
    // The caption drops the suffix, while the path keeps it together with the sub-folder.
    EXPECT_TRUE(nodes[1].children[0].path.endsWith(QStringLiteral("Totals/By line.rpt")));
    EXPECT_EQ(nodes[2].caption, QStringLiteral("a"));
    EXPECT_EQ(nodes[3].caption, QStringLiteral("b"));

    const auto plain = scanReportFolder(QString::fromStdString(root.string()), QStringLiteral(".txr"));
    // Both folders are listed again although neither holds a .txr file, so "plain" comes third.
    ASSERT_EQ(plain.size(), 3U);
    EXPECT_EQ(plain[2].caption, QStringLiteral("plain"));

    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(
        scanReportFolder(QString::fromStdString((dir.path() / "missing").string()), QStringLiteral(".rpt"))
            .empty());
}

TEST(ReportFolder, ShippedTemplatesRead) {
    EXPECT_TRUE(QFile::exists(printTemplatePath(QStringLiteral(ATS_REPORT_FOLDER))));
    int count = 0;
    QDirIterator it(QStringLiteral(ATS_REPORT_FOLDER), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        EXPECT_NO_THROW(loadTemplate(file)) << file.toStdString();
        ++count;
    }
    // An empty folder would let the loop above pass without reading anything, so a least number is
    // required.
    EXPECT_GE(count, 8);
}

} // namespace
