// The build settings of the tests; the AES fixtures of the base tests were made with `openssl enc` under
// this string key, and the package cipher's known answers under this key and IV.
#pragma once

#include "base/BuildSettings.h"

inline BuildSettings::Values TestBuildSettings() {
    BuildSettings::Values v;
    v.stringCipherKey = "0123456789abcdef";
    v.fakeAuthKeyAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    v.codeMapAlphabet = "23456789ABCDEFGHIJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz";
    v.defaultGameServerHost = "10.0.0.1";
    v.packageCipherKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    v.packageCipherIV = "oKGio6SlpqeoqaqrrK2urw==";
    v.senderId = "1";
    return v;
}
