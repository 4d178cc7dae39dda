#include "collector/windows/ProgramIcon.h"

#include <QApplication>
#include <QStyle>

// The resource file lives in this static library; the program has to register it once.
static void initCollectorResources() {
    Q_INIT_RESOURCE(collector);
}

namespace ats::collector {

QIcon programIcon() {
    static const bool registered = [] {
        initCollectorResources();
        return true;
    }();
    (void)registered;
    return QIcon(QStringLiteral(":/collector/atsharvester.png"));
}

QIcon themeIcon(const QString& name, int standardPixmap) {
    return QIcon::fromTheme(
        name, QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(standardPixmap)));
}

} // namespace ats::collector
