#pragma once

class QWidget;

namespace ats::client {

class DataModule;

// Window layouts in the client's ini file: the section is the window's object name, the key
// "Placement" holds its geometry. A window without a stored layout keeps its own default.
void restorePlacement(DataModule& dataModule, QWidget* window);
// Stores the layout; a failure to write the ini file is shown by the data module.
void savePlacement(DataModule& dataModule, const QWidget* window);

} // namespace ats::client
