#pragma once

#include <QString>
#include <memory>
#include <optional>

// Push messaging. Platforms without options for it (the desktop) fail initialisation, and the app goes
// on without push messages.
class PushMessaging {
public:
    virtual ~PushMessaging() = default;

    // Throws when this platform has no push-messaging options.
    virtual void initialize() = 0;
    virtual std::optional<QString> deviceToken() const = 0;

    static void install(std::shared_ptr<PushMessaging> messaging);
    static PushMessaging &instance();   // the unsupported desktop form when none is installed
};

class UnsupportedPushMessaging : public PushMessaging {
public:
    void initialize() override;
    std::optional<QString> deviceToken() const override { return std::nullopt; }
};
