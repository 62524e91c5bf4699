// Stand-ins for the device plug-in and the packaged-bundle reader (filled in by the io layer's owner).
#include "engine/android/StandInPlugins.h"

namespace engine {

void InstallDevicePlugins() {}

} // namespace engine
