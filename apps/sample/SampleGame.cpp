// The sample game's code: installs its services into the host API and adds the scene "InitialScene" of the
// bundle "hybrid_initial", in which it reports that the game runs. With ZORVA_SAMPLE_FAULTS=1 in the
// environment its first Update and its OnDestroy throw, as game code now and then does (the tests show the
// host goes on); without it the game runs clean.
#include "base/BaseDefine.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "engine/io/AssetBundle.h"
#include "host/bridge/GlobalBridge.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

// The game's resource manager: it holds nothing but counts the host's clean-up calls.
class SampleResManager : public IResManager {
public:
    std::shared_ptr<engine::Texture2D> GetTexture(const std::string&) override { return nullptr; }
    AssetPtr GetAsset(const std::string&, AssetType) override { return nullptr; }
    void Clear() override {}
    void ClearAllCachedAsset() override { engine::Debug::Log("sample game: cached assets cleared"); }
    std::shared_ptr<engine::Font> PreferredFont() const override { return font_; }
    void SetPreferredFont(std::shared_ptr<engine::Font> font) override { font_ = std::move(font); }

private:
    std::shared_ptr<engine::Font> font_;
};

const std::map<std::string, std::string>& Texts() {
    static const std::map<std::string, std::string> texts = {{"game_title", "Sample Game"}};
    return texts;
}

std::string Localize(const std::string& key) {
    auto it = Texts().find(key);
    return it == Texts().end() ? key : it->second;
}

bool FaultsAsked() {
    const char* v = std::getenv("ZORVA_SAMPLE_FAULTS");
    return v && std::string(v) == "1";
}

// The game's first object: says once that the game runs. When faults are asked for, its first Update and
// its OnDestroy throw.
class GameMain : public engine::Behaviour {
protected:
    void Start() override { engine::Debug::Log("game running"); }
    void Update() override {
        if (std::exchange(firstUpdate_, false) && faults_)
            throw engine::InvalidOperationException("sample game: update failed");
    }
    void OnDestroy() override {
        if (faults_) throw engine::InvalidOperationException("sample game: destroy failed");
    }

private:
    const bool faults_ = FaultsAsked();
    bool firstUpdate_ = true;
};

} // namespace

extern "C" __attribute__((visibility("default"))) void zorva_module_entry() {
    GlobalBridge::SetGetStringFromResource(Localize);
    GlobalBridge::SetGetString(Localize);
    GlobalBridge::SetGetUserId([] { return BaseDefine::GetUserId(); });
    GlobalBridge::SetGetDeviceId([] { return BaseDefine::GetDeviceId(); });
    GlobalBridge::SetResManager(std::make_shared<SampleResManager>());

    engine::AssetBundle::RegisterSceneBuilder("InitialScene", [] {
        auto* go = engine::GameObject::Create("Main");
        go->AddComponent<GameMain>();
    });
    engine::Debug::Log("sample game: code module loaded");
}
