/*
 * Holds the process-wide messaging service; with none installed, instance() creates one whose
 * initialize() throws.
 */
#include "platform/push_messaging.h"

#include "core/errors.h"

namespace {
std::shared_ptr<PushMessaging> &current()
{
    static std::shared_ptr<PushMessaging> messaging;
    return messaging;
}

// Local to this file, so code elsewhere can catch it only through VelquinError or a base of that.
class UnsupportedError : public VelquinError {
public:
    explicit UnsupportedError(const QString &message)
        : VelquinError(QStringLiteral("Unsupported operation: ") + message)
    {
    }
};
} // namespace

void UnsupportedPushMessaging::initialize()
{
    throw UnsupportedError(QStringLiteral("DefaultFirebaseOptions are not supported for this platform."));
}

void PushMessaging::install(std::shared_ptr<PushMessaging> messaging)
{
    current() = std::move(messaging);
}

PushMessaging &PushMessaging::instance()
{
    if (!current())
        current() = std::make_shared<UnsupportedPushMessaging>();
    return *current();
}
