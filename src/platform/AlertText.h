#pragma once

class QMessageBox;

// The texts of an alert as written. Every label of the box shows plain text (setTextFormat covers only
// the main text; the others would render markup), and the informative text keeps its lines whole: Qt
// wraps it at every break a line allows, and breaks an address after "https://" or a path at any "/",
// where a student copying it by hand cannot tell. Its lines are written short enough to stand whole.
namespace AlertText {

void showAsWritten(QMessageBox *box);

} // namespace AlertText
