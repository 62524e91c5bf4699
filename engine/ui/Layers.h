// The layer of a game object (0 to 31), which cameras and passes filter on. 0 ("Default") until set.
#pragma once

namespace engine {

class GameObject;

class Layers {
public:
    static int Get(const GameObject* go);
    static void Set(GameObject* go, int layer);
};

} // namespace engine
