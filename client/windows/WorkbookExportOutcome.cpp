#include "client/windows/WorkbookExportOutcome.h"

#include "client/core/DataModule.h"

#include <QFile>

namespace ats::client {

QString finishWorkbookExport(DataModule& dataModule, const std::filesystem::path& path,
                             const GridXlsxExport::Result& result,
                             const std::function<bool(const QString& path)>& openWorkbook) {
    const QString file = QFile::decodeName(path.c_str());
    if (!result.ok) {
        QFile::remove(file);
        dataModule.showMessage(errors::MessageKind::Error,
                               QStringLiteral("Экспорт в %1 не выполнен: %2").arg(file, result.error));
        return {};
    }
    if (!openWorkbook(file))
        dataModule.showMessage(errors::MessageKind::Warning, dataModule.message(msg::RSExcelNotFound));
    return file;
}

} // namespace ats::client
