// The plug-in classes this machine offers. Each group lives in its own file and is installed from here.
#include "engine/android/AndroidJava.h"
#include "engine/android/StandInPlugins.h"

namespace engine {

void InstallStandInPlugins() {
    InstallDevicePlugins();
    InstallPlatformPlugins();
}

} // namespace engine
