#pragma once

#include <QSplashScreen>

namespace ats::client {

// The borderless start-up window: a plain picture drawn here with the program's name and version.
class SplashWindow final : public QSplashScreen {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplashWindow)

public:
    SplashWindow();

    // Shows the window and paints it at once.
    void showNow();
};

} // namespace ats::client
