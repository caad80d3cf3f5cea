#include "assetdb/blocking_screen.h"

BlockingScreen& BlockingScreen::Instance() {
    static BlockingScreen screen;  // created on first use, destroyed at process exit
    return screen;
}

// No engine application is ever attached to the screen in this program, so none of these
// has anything to draw or to pump, and the show count is never raised.
void BlockingScreen::Show() {}

void BlockingScreen::Refresh() {}

void BlockingScreen::Hide() {}
