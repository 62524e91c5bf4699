// The game code's Lua service, installed in GlobalBridge.
#pragma once

#include <any>
#include <string>
#include <vector>

class ILuaManager {
public:
    virtual ~ILuaManager() = default;
    // Calls a Lua function by name; an empty result is none.
    virtual std::any CallMyFuntion(const std::string& functionStr, const std::vector<std::any>& args) = 0;
    virtual void DestroyLuaState() = 0;
    virtual void LuaGC() = 0;
};
