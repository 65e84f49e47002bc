// Sizes and places of top-level windows: message boxes wide enough for their title and their
// longest line, and windows kept on the screen they open on.
#pragma once

class QMessageBox;
class QWidget;

namespace torvu {

// Widens a box (before it is shown) so that its title is not cut and a line of its text (a
// path, say) is not broken, up to the widest a box may be (MessageBoxWidthLimit); a longer
// line wraps inside the box. Never narrower than a sensible minimum.
void WidenMessageBox(QMessageBox& box);

// The widest a message box may be on the screen of `box`: a longer line wraps.
int MessageBoxWidthLimit(const QWidget& box);

// Moves and, where it must, shrinks a top-level window so that the whole of it, frame
// included, lies on the available part of its screen.
void KeepOnScreen(QWidget& window);

}  // namespace torvu
