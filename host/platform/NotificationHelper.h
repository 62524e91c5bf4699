// The notification permission state over the game's Java plug-in.
#pragma once

class NotificationHelper {
public:
    // com.zorvagames.deviceBridge.NotificationBridge.isNotificationOpen; a Java error reaches the caller.
    static bool IsNotificationOpen();
    static void PrepareNotificationCheck() {}
};
