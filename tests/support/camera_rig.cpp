/*
 * Swaps process-wide reader, permission and camera providers for fakes and takes them out again on
 * destruction.
 */
#include "support/camera_rig.h"

#include "platform/reader_channel.h"

CameraRig::CameraRig() : reader(std::make_shared<SimulatedReader>())
{
    ReaderChannel::install(reader);
    permissions = FakePermissions::install();
}

CameraRig::CameraRig(FakeCameraSource::Setup cameras) : CameraRig()
{
    m_cameras = true;
    permissions->setCameraStatus(PermissionStatus::Granted);
    FakeCameraSource::install(cameras);
    ui = std::make_unique<FakeUiServices>();
}

CameraRig::~CameraRig()
{
    // The UI goes first, so that whatever it holds ends while the fakes are still installed.
    ui.reset();
    if (m_cameras) FakeCameraSource::uninstall();
    Permissions::install(nullptr);
    ReaderChannel::install(nullptr);
    permissions.reset();
    reader.reset();
}
