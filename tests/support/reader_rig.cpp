/*
 * Sets the simulated reader's round interval before installing it, and uninstalls it on
 * destruction.
 */
#include "support/reader_rig.h"

#include "platform/reader_channel.h"

ReaderRig::ReaderRig(int roundIntervalMs) : reader(std::make_shared<SimulatedReader>())
{
    reader->setRoundInterval(roundIntervalMs);
    ReaderChannel::install(reader);
}

ReaderRig::~ReaderRig()
{
    ReaderChannel::install(nullptr);
}
