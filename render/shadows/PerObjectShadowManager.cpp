#include "render/shadows/PerObjectShadowManager.h"

// Defined here, not inline in the header, so that every module loaded into the process shares one copy.
bool PerObjectShadowManager::Enable = false;
bool PerObjectShadowManager::OverrideConfig = false;
SliceResolution PerObjectShadowManager::OverrideResolution = SliceResolution::_1024;
