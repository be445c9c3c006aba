/*
 * Gives a Qt program a console to write to and a title bar that matches the user's light or dark
 * choice. The choice is read from the registry and handed to DWM, once on request and again when a
 * native event filter sees the desktop's colours change.
 */
#include "windows_host.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <cstdio>
#include <dwmapi.h>
#include <io.h>
#include <iostream>
#include <windows.h>

namespace {

constexpr DWORD kImmersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE

void applyTitleBarTheme(QWindow *window)
{
    DWORD light = 1;
    DWORD size = sizeof(light);
    // The type flag makes the read fail for a value that isn't a DWORD, which is then treated like
    // a missing one.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return; // no choice recorded: the system's default title bar
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), kImmersiveDarkMode, &dark, sizeof(dark));
}

class ThemeFilter : public QAbstractNativeEventFilter {
public:
    explicit ThemeFilter(QWindow *window) : m_window(window) {}

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const auto *msg = static_cast<const MSG *>(message);
        if (m_window && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED)
            applyTitleBarTheme(m_window);
        // False lets Qt and other filters handle the message too.
        return false;
    }

private:
    // Becomes null when the window is destroyed, since the filter lives on after it.
    QPointer<QWindow> m_window;
};

} // namespace

namespace WindowsHost {

void attachConsole()
{
    // The order matters: a new console is allocated only if there is no parent console to attach
    // to and a debugger is present.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent() || !AllocConsole())
        return;
    FILE *stream = nullptr;
    if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

void followTitleBarTheme(QWindow *window)
{
    applyTitleBarTheme(window);
    // One filter serves the whole process and stays bound to the window of the first call.
    static ThemeFilter *filter = nullptr;
    if (!filter) {
        filter = new ThemeFilter(window);
        qApp->installNativeEventFilter(filter);
    }
}

} // namespace WindowsHost
