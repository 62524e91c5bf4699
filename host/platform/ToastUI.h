// The toast component; toasts do nothing on this platform.
#pragma once

#include "engine/core/Behaviour.h"

class ToastUI : public engine::Behaviour {
public:
    void TweenReverse() {}

private:
    void Destroy() { engine::Object::Destroy(gameObject()); }
};
