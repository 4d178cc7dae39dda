#pragma once

namespace ats::collector {

// What a click on the tray icon does. Clicks count only once the start-up has finished.
enum class TrayClick { LeftDoubleClick, RightButton, Other };
enum class TrayAction { Nothing, OpenWindow, BringToFront, ShowMenu };

constexpr TrayAction trayAction(TrayClick click, bool startupFinished, bool windowShown) {
    if (!startupFinished)
        return TrayAction::Nothing;
    switch (click) {
    case TrayClick::LeftDoubleClick:
        return windowShown ? TrayAction::BringToFront : TrayAction::OpenWindow;
    case TrayClick::RightButton:
        return windowShown ? TrayAction::BringToFront : TrayAction::ShowMenu;
    case TrayClick::Other:
        break;
    }
    return TrayAction::Nothing;
}

} // namespace ats::collector
