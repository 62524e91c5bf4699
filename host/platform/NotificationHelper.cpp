/*
 * Asks the Java side afresh on each call, so no permission state is cached.
 */
#include "host/platform/NotificationHelper.h"

#include "engine/android/AndroidJava.h"

bool NotificationHelper::IsNotificationOpen() {
    engine::AndroidJavaClass cls("com.zorvagames.deviceBridge.NotificationBridge");
    return cls.CallStatic<bool>("isNotificationOpen");
}
