#pragma once

#include "platform/simulated_reader.h"
#include "support/fake_camera_source.h"
#include "support/fake_permissions.h"
#include "support/fake_ui_services.h"

#include <memory>

// The fakes a camera page runs on, installed for the process while the rig lives and removed when it
// goes: the simulated reader (the camera pages switch its barcode scanner off) and the permissions; with
// a camera setup also fake cameras, the camera allowed and UI services to push the pages on.
//
//   std::optional<CameraRig> m_rig;                       // member of the test class
//   void init() { m_rig.emplace(FakeCameraSource::Setup{}); }
//   void cleanup() { m_rig.reset(); }
struct CameraRig {
    CameraRig();
    explicit CameraRig(FakeCameraSource::Setup cameras);
    ~CameraRig();
    CameraRig(const CameraRig &) = delete;
    CameraRig &operator=(const CameraRig &) = delete;

    std::shared_ptr<SimulatedReader> reader;
    std::shared_ptr<FakePermissions> permissions;
    std::unique_ptr<FakeUiServices> ui; // null without cameras

private:
    bool m_cameras = false;
};
