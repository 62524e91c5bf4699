// Installers of the stand-in plug-in groups; InstallStandInPlugins() calls each.
#pragma once

namespace engine {

// com.zorvagames.device.DeviceUtils (device id and device facts) and com.zorvagames.Reader.
void InstallDevicePlugins();
// Device facts (country, processor, highest frequency) added to com.zorvagames.device.DeviceUtils; run after
// InstallDevicePlugins.
void InstallPlatformPlugins();

} // namespace engine
