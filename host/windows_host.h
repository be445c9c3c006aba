#pragma once

class QWindow;

// What the desktop host does only on Windows, where Qt leaves it to the program.
namespace WindowsHost {

// A program started from a console writes there; under a debugger without one it gets a new console.
void attachConsole();

// Follows the user's "AppsUseLightTheme" choice for the window's title bar, now and whenever the
// desktop's colours change.
void followTitleBarTheme(QWindow *window);

} // namespace WindowsHost
