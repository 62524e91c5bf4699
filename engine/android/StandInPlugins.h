// Installers of the stand-in plug-in groups; InstallStandInPlugins() calls each.
#pragma once

namespace engine {

// com.zorvagames.device.DeviceUtils (device id and device facts) and com.zorvagames.Reader.
void InstallDevicePlugins();

} // namespace engine
