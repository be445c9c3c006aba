/*
 * Holds one message at a time: showing another replaces it and restarts the timer, and a duration
 * of zero or less keeps it until it is hidden.
 */
#include "ui/message_state.h"

MessageState::MessageState(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageState::hide);
}

void MessageState::show(const QString &text, Tone tone, int durationMs, const QString &actionLabel,
                        std::function<void()> action)
{
    m_timer.stop();
    m_shown = true;
    m_text = text;
    m_tone = toneName(tone);
    m_actionLabel = actionLabel;
    m_durationMs = durationMs;
    m_action = std::move(action);
    ++m_serial;
    if (durationMs > 0) m_timer.start(durationMs);
    emit changed();
}

void MessageState::hide()
{
    m_timer.stop();
    m_action = {};
    if (!m_shown) return;
    m_shown = false;
    emit changed();
}

void MessageState::triggerAction()
{
    // Taken out first because hide clears it, and run last so that a message the action shows
    // stays up.
    auto action = std::exchange(m_action, {});
    hide();
    if (action) action();
}
