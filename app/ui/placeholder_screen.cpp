/*
 * Constructs two plain screens, one from its title, one from its progress text.
 */
#include "ui/placeholder_screen.h"

PlaceholderScreen::PlaceholderScreen(const QString &title, QObject *parent) : Screen(parent)
{
    setTitle(title);
}

ProgressScreen::ProgressScreen(const QString &text, QObject *parent) : Screen(parent), m_text(text) {}
