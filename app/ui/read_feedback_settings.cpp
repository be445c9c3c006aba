/*
 * Holds the two switches for read sounds and vibration and keeps them in step with the stored
 * settings. A setter changes the member and signals at once, then saves in the background.
 * stored() is static, so ReadFeedback can read the choice without an object of this class.
 */
#include "ui/read_feedback_settings.h"

#include "core/errors.h"
#include "core/settings_service.h"
#include "ui/ui_services.h"

#include <QPointer>

ReadFeedbackSettings::ReadFeedbackSettings(QObject *parent) : QObject(parent)
{
    load();
}

QCoro::Task<ReadFeedbackSettings::Choice> ReadFeedbackSettings::stored()
{
    Choice choice;
    try {
        // Read one after the other: if this read fails, the vibration setting is not read either
        // and both keep their defaults.
        choice.soundsOn = co_await SettingsService::getReadSoundsOn();
        choice.vibrationOn = co_await SettingsService::getReadVibrationOn();
    } catch (const std::exception &) {
        // What could be read holds; the rest keeps its default.
    }
    co_return choice;
}

QCoro::Task<> ReadFeedbackSettings::load()
{
    const QPointer<ReadFeedbackSettings> self(this);
    const Choice choice = co_await stored();
    if (!self) co_return;
    // Assigned directly, since the setters would write the values just read back to the store.
    self->m_soundsOn = choice.soundsOn;
    self->m_vibrationOn = choice.vibrationOn;
    emit self->changed();
}

void ReadFeedbackSettings::setSoundsOn(bool on)
{
    if (on == m_soundsOn) return;
    m_soundsOn = on;
    emit changed();
    store(true, on);
}

void ReadFeedbackSettings::setVibrationOn(bool on)
{
    if (on == m_vibrationOn) return;
    m_vibrationOn = on;
    emit changed();
    store(false, on);
}

QCoro::Task<> ReadFeedbackSettings::store(bool sounds, bool on)
{
    try {
        if (sounds)
            co_await SettingsService::setReadSoundsOn(on);
        else
            co_await SettingsService::setReadVibrationOn(on);
    } catch (const std::exception &error) {
        // The switch keeps its new position after a failed save; the user is just told, if UI
        // services are installed.
        if (UiServices *ui = UiServices::installed())
            ui->showMessage(QStringLiteral("Could not save the setting: ") + errorText(error), Tone::Error);
    }
}
