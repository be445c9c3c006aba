#include "platform/reader_channel.h"

#include "platform/no_reader_channel.h"

#include <QCoreApplication>

Q_LOGGING_CATEGORY(lcVelquinReader, "velquin.reader")

namespace {

std::shared_ptr<ReaderChannel> &current()
{
    static std::shared_ptr<ReaderChannel> channel;
    return channel;
}

// A channel installed by the host must not outlive the application object: its timers need the event
// dispatcher, and static destruction comes too late for that.
bool releaseHooked = false;

void releaseAtExit()
{
    current().reset();
    releaseHooked = false;
}

} // namespace

void ReaderChannel::install(std::shared_ptr<ReaderChannel> channel)
{
    if (!releaseHooked && QCoreApplication::instance()) {
        qAddPostRoutine(releaseAtExit);
        releaseHooked = true;
    }
    current() = std::move(channel);
    emit registry().channelInstalled(&instance());
}

ReaderChannel &ReaderChannel::instance()
{
    return *sharedInstance();
}

std::shared_ptr<ReaderChannel> ReaderChannel::sharedInstance()
{
    auto &channel = current();
    if (!channel) channel = std::make_shared<NoReaderChannel>();
    return channel;
}

ReaderChannelRegistry &ReaderChannel::registry()
{
    static ReaderChannelRegistry registry;
    return registry;
}
