/*
 * Checks the static bridge that forwards calls to whatever has been installed at run time: plain
 * function hooks, values with an optional getter and setter, and shared service interfaces, played
 * here by gMock classes. Empty slots must give a neutral result and filled ones must pass
 * arguments, results and exceptions through. The slots are static, so the fixture empties them
 * after each of its tests. The quit test runs without the fixture and puts the engine state back
 * by itself.
 */
#include "host/bridge/GlobalBridge.h"

#include "base/Logger.h"
#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/core/Player.h"
#include "engine/io/Application.h"
#include "engine/io/PlayerPrefs.h"
#include "engine/io/AssetBundle.h"
#include "engine/render/Material.h"
#include "engine/ui/Texture2D.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/ScratchFolder.h"

namespace {
using ::testing::_;
using ::testing::Return;

// A plain type outside the engine's object hierarchy, so look-ups are also tested with assets that
// are no engine objects. The id shows which instance came back.
struct FakeAsset {
    int id = 0;
};

class MockBundleManager : public IBundleManager {
public:
    // The two overloads are mocked separately, so an expectation also fixes which of them the
    // bridge calls.
    MOCK_METHOD(AssetPtr, GetAsset, (const std::string&, AssetType), (override));
    MOCK_METHOD(AssetPtr, GetAsset, (const std::string&, AssetType, bool), (override));
    MOCK_METHOD(std::shared_ptr<engine::AssetBundle>, GetBundle, (const std::string&, bool), (override));
    MOCK_METHOD(void, UnloadBundle, (const std::string&), (override));
    MOCK_METHOD(void, Clear, (bool), (override));
};

class MockCameraManager : public ICameraManager {
public:
    MOCK_METHOD(void, AddOverLayCamera, (engine::render::Camera*), (override));
    MOCK_METHOD(std::shared_ptr<std::vector<engine::render::Camera*>>, CurrentCamStack, (), (const, override));
};

class MockLuaManager : public ILuaManager {
public:
    MOCK_METHOD(std::any, CallMyFuntion, (const std::string&, const std::vector<std::any>&), (override));
    MOCK_METHOD(void, DestroyLuaState, (), (override));
    MOCK_METHOD(void, LuaGC, (), (override));
};

class MockResManager : public IResManager {
public:
    MOCK_METHOD(std::shared_ptr<engine::Texture2D>, GetTexture, (const std::string&), (override));
    MOCK_METHOD(AssetPtr, GetAsset, (const std::string&, AssetType), (override));
    MOCK_METHOD(void, Clear, (), (override));
    MOCK_METHOD(void, ClearAllCachedAsset, (), (override));
    MOCK_METHOD(std::shared_ptr<engine::Font>, PreferredFont, (), (const, override));
    MOCK_METHOD(void, SetPreferredFont, (std::shared_ptr<engine::Font>), (override));
};

class MockShadersCache : public IShadersCache {
public:
    MOCK_METHOD(std::shared_ptr<engine::render::Shader>, Get, (const std::string&, const std::string&), (override));
};

// The host API is process-wide; every test leaves it as it found it: nothing installed, nothing bound.
class GlobalBridgeTest : public ::testing::Test {
protected:
    // Runs when the locals of the test body are already gone. Hooks that captured such locals by
    // reference must therefore not stay installed, and a mock still held by a slot would have its
    // expectations verified only after its own test. A new slot on the bridge needs a line here as
    // well.
    void TearDown() override {
        GlobalBridge::SetGetStringFromResource({});
        GlobalBridge::SetGetString({});
        GlobalBridge::SetPM_DestroyAll({});
        GlobalBridge::SetSNC_DestoryAll({});
        GlobalBridge::SetSNC_VKLoginFinish({});
        GlobalBridge::SetGMW_DestroyAll({});
        GlobalBridge::SetPostAppsFlyerData({});
        GlobalBridge::SetGetUserId({});
        GlobalBridge::SetGetDeviceId({});
        GlobalBridge::SetGetBindList_Engine({});
        GlobalBridge::SetGetBindList_Dll({});
        GlobalBridge::SetGetBindList_Custom({});
        GlobalBridge::SetBundleManager(nullptr);
        GlobalBridge::SetCameraManager(nullptr);
        GlobalBridge::SetLuaManager(nullptr);
        GlobalBridge::SetResManager(nullptr);
        GlobalBridge::SetShadersCache(nullptr);
        // A bridged value takes getter and setter together; two empty ones bring it back to its
        // default.
        GlobalBridge::ArabDisplay.SetData({}, {});
        GlobalBridge::AttStatus.SetData({}, {});
        GlobalBridge::AFConversionData.SetData({}, {});
        GlobalBridge::AFConversionData2.SetData({}, {});
        GlobalBridge::UseConfirm2.SetData({}, {});
        GlobalBridge::UsePay2.SetData({}, {});
    }
};

TEST_F(GlobalBridgeTest, BridgedValuesGiveTheirDefaultsWithoutGettersAndDropWrites) {
    // Each write uses a value that differs from the default, so a bridge that stored it would be
    // caught: UsePay2, for example, gets false and must still read true.
    GlobalBridge::SetLua_ArabDisplay(true);
    GlobalBridge::SetBaseDefine_AttStatus(AuthorizationTrackingStatus::AUTHORIZED);
    GlobalBridge::SetBaseDefine_AFConversionData("{\"act\":101}");
    GlobalBridge::SetBaseDefine_AFConversionData2("raw");
    GlobalBridge::SetPaymentManager_UseConfirm2(false);
    GlobalBridge::SetPaymentManager_UsePay2(false);

    EXPECT_FALSE(GlobalBridge::Lua_ArabDisplay());
    // The default is RESTRICTED and not NOT_DETERMINED, the enumerator with the number 0.
    EXPECT_EQ(GlobalBridge::BaseDefine_AttStatus(), AuthorizationTrackingStatus::RESTRICTED);
    EXPECT_EQ(GlobalBridge::BaseDefine_AFConversionData(), "");
    EXPECT_EQ(GlobalBridge::BaseDefine_AFConversionData2(), "");
    EXPECT_TRUE(GlobalBridge::PaymentManager_UseConfirm2());
    EXPECT_TRUE(GlobalBridge::PaymentManager_UsePay2());
}

TEST_F(GlobalBridgeTest, GetterOnlyFollowsTheGetterAndDropsWrites) {
    GlobalBridge::AFConversionData.SetData([] { return std::string("from game"); }, {});
    // Without a setter the write vanishes silently and does not shadow the getter.
    GlobalBridge::SetBaseDefine_AFConversionData("lost");
    EXPECT_EQ(GlobalBridge::BaseDefine_AFConversionData(), "from game");
}

TEST_F(GlobalBridgeTest, SetterOnlyReceivesWritesWhileReadsStayAtTheDefault) {
    std::vector<bool> written;
    GlobalBridge::UsePay2.SetData({}, [&](bool v) { written.push_back(v); });
    GlobalBridge::SetPaymentManager_UsePay2(false);
    // The list records each call, so this also shows that one write reaches the setter exactly
    // once.
    EXPECT_EQ(written, std::vector<bool>{false});
    EXPECT_TRUE(GlobalBridge::PaymentManager_UsePay2()); // nothing is stored, not even right after a write
}

TEST_F(GlobalBridgeTest, SecondSetDataReplacesBothDelegatesAlsoWithNone) {
    int writes = 0;
    GlobalBridge::ArabDisplay.SetData([] { return true; }, [&](bool) { ++writes; });
    EXPECT_TRUE(GlobalBridge::Lua_ArabDisplay());
    // Empty delegates replace the old ones and are not skipped as "keep what is there"; if they
    // were, the read below would still give true and writes would be 1.
    GlobalBridge::ArabDisplay.SetData({}, {});
    GlobalBridge::SetLua_ArabDisplay(true);
    EXPECT_FALSE(GlobalBridge::Lua_ArabDisplay());
    EXPECT_EQ(writes, 0);
}

TEST_F(GlobalBridgeTest, EveryForwarderGivesItsEmptyResultWhileNothingIsInstalled) {
    // What counts as empty depends on the return type: an empty string, a null pointer, an
    // std::any without a value. Forwarders that return nothing must simply come back without
    // throwing.
    EXPECT_EQ(GlobalBridge::LocalizationManager_GetStringFromResource("key"), "");
    EXPECT_EQ(GlobalBridge::LocalizationManager_GetString("ClientError"), ""); // not the name
    EXPECT_EQ(GlobalBridge::BaseDefine_GetUserId(), "");
    EXPECT_EQ(GlobalBridge::BaseDefine_GetDeviceId(), "");
    // Without a hook there is no list at all, as opposed to a list of length zero.
    EXPECT_FALSE(GlobalBridge::BindEngine_BindList());
    EXPECT_FALSE(GlobalBridge::BindDll_BindList());
    EXPECT_FALSE(GlobalBridge::BindCustom_BindList());
    GlobalBridge::PaymentManager_DestroyAll();
    GlobalBridge::SocialNetworkConnector_DestoryAll();
    GlobalBridge::SocialNetworkConnector_VKLoginFinish("id");
    GlobalBridge::GuideManagerWrapper_DestroyAll();
    GlobalBridge::Tracker_PostAppsFlyerData("name", "value");

    EXPECT_EQ(GlobalBridge::BundleManager_GetAsset("a", AssetOf<FakeAsset>()), nullptr);
    EXPECT_EQ(GlobalBridge::BundleManager_GetAsset("a", AssetOf<FakeAsset>(), false), nullptr);
    EXPECT_EQ(GlobalBridge::BundleManager_GetBundle("b", false), nullptr);
    GlobalBridge::BundleManager_UnloadBundle("b");
    GlobalBridge::BundleManager_Clear(true);
    GlobalBridge::CameraManager_AddOverLayCamera(nullptr);
    EXPECT_FALSE(GlobalBridge::CameraManager_CurrentCamStack());
    EXPECT_FALSE(GlobalBridge::LuaManager_CallMyFuntion("f", {}).has_value());
    GlobalBridge::LuaManager_DestroyLuaState();
    GlobalBridge::LuaManager_LuaGC();
    EXPECT_EQ(GlobalBridge::ResManager_GetTexture("t"), nullptr);
    EXPECT_EQ(GlobalBridge::ResManager_GetAsset("m", AssetOf<FakeAsset>()), nullptr);
    GlobalBridge::ResManager_Clear();
    GlobalBridge::ResManager_ClearAllCachedAsset();
    GlobalBridge::SetResManager_PreferredFont(nullptr);
    EXPECT_EQ(GlobalBridge::ResManager_PreferredFont(), nullptr);
    EXPECT_EQ(GlobalBridge::GetShader("Custom/Bloom"), nullptr);
}

TEST_F(GlobalBridgeTest, HookForwardersPassArgumentsAndResultsUnchanged) {
    std::vector<std::string> calls;
    // Each fake puts its own prefix before the argument, so a forwarder wired to the wrong hook
    // shows in the text.
    GlobalBridge::SetGetString([](const std::string& n) { return "text of " + n; });
    GlobalBridge::SetGetStringFromResource([](const std::string& n) { return "res " + n; });
    GlobalBridge::SetSNC_VKLoginFinish([&](const std::string& id) { calls.push_back("vk " + id); });
    // Joins both arguments as name=value, so swapped ones would read "1=ev".
    GlobalBridge::SetPostAppsFlyerData([&](const std::string& n, const std::string& v) { calls.push_back(n + "=" + v); });
    GlobalBridge::SetPM_DestroyAll([&] { calls.push_back("pm"); });
    GlobalBridge::SetGetUserId([] { return std::string("1001"); });
    // Two default-constructed registrars are enough, as the test looks at the count and calls none
    // of them.
    GlobalBridge::SetGetBindList_Dll([] { return std::vector<GlobalBridge::LuaRegistrar>(2); });

    EXPECT_EQ(GlobalBridge::LocalizationManager_GetString("TryAgain"), "text of TryAgain");
    EXPECT_EQ(GlobalBridge::LocalizationManager_GetStringFromResource("k"), "res k");
    EXPECT_EQ(GlobalBridge::BaseDefine_GetUserId(), "1001");
    GlobalBridge::SocialNetworkConnector_VKLoginFinish("77");
    GlobalBridge::Tracker_PostAppsFlyerData("ev", "1");
    GlobalBridge::PaymentManager_DestroyAll();
    // The shared list also fixes that each hook ran once and at the moment of its call.
    EXPECT_EQ(calls, (std::vector<std::string>{"vk 77", "ev=1", "pm"}));
    ASSERT_TRUE(GlobalBridge::BindDll_BindList());
    EXPECT_EQ(GlobalBridge::BindDll_BindList()->size(), 2u);
    // The bind lists are separate slots: installing the one for Dll leaves the one for Engine
    // empty.
    EXPECT_FALSE(GlobalBridge::BindEngine_BindList());
}

TEST_F(GlobalBridgeTest, ServiceForwardersReachTheInstalledServices) {
    auto bundles = std::make_shared<MockBundleManager>();
    auto lua = std::make_shared<MockLuaManager>();
    auto res = std::make_shared<MockResManager>();
    auto shaders = std::make_shared<MockShadersCache>();
    auto cameras = std::make_shared<MockCameraManager>();
    GlobalBridge::SetBundleManager(bundles);
    GlobalBridge::SetLuaManager(lua);
    GlobalBridge::SetResManager(res);
    GlobalBridge::SetShadersCache(shaders);
    GlobalBridge::SetCameraManager(cameras);

    auto asset = std::make_shared<FakeAsset>(FakeAsset{7});
    // The typed call further down passes just the name, so the rest of this expectation is what
    // the template has to fill in: the asset type from its template argument, and false for the
    // flag.
    EXPECT_CALL(*bundles, GetAsset("MessageBox.prefab", AssetOf<FakeAsset>(), false)).WillOnce(Return(asset));
    // An expectation without an action still demands exactly one call.
    EXPECT_CALL(*bundles, Clear(true));
    EXPECT_CALL(*lua, DestroyLuaState());
    // std::any has no equality operator, so the argument list cannot be compared and is matched by
    // the wildcard.
    EXPECT_CALL(*lua, CallMyFuntion("Main.Run", _)).WillOnce(Return(std::any(42)));
    EXPECT_CALL(*res, ClearAllCachedAsset());
    // GetShader is called with one argument for this name, so "Mobile/Diffuse" must come from the
    // bridge as its default; the second expectation shows that a given value replaces it.
    EXPECT_CALL(*shaders, Get("Custom/Bloom", "Mobile/Diffuse")).WillOnce(Return(nullptr));
    EXPECT_CALL(*shaders, Get("Custom/Blur", "Hidden/Fallback")).WillOnce(Return(nullptr));
    auto live = std::make_shared<std::vector<engine::render::Camera*>>();
    EXPECT_CALL(*cameras, CurrentCamStack()).WillOnce(Return(live));

    auto got = GlobalBridge::BundleManager_GetAsset<FakeAsset>("MessageBox.prefab");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->id, 7);
    GlobalBridge::BundleManager_Clear(true);
    GlobalBridge::LuaManager_DestroyLuaState();
    // any_cast throws unless the result still holds an int, so the type has to survive the trip as
    // well as the value.
    EXPECT_EQ(std::any_cast<int>(GlobalBridge::LuaManager_CallMyFuntion("Main.Run", {std::any(1)})), 42);
    GlobalBridge::ResManager_ClearAllCachedAsset();
    GlobalBridge::GetShader("Custom/Bloom");
    GlobalBridge::GetShader("Custom/Blur", "Hidden/Fallback");
    // Compares pointers: the caller must get the manager's own list and not a copy.
    EXPECT_EQ(GlobalBridge::CameraManager_CurrentCamStack(), live);
}

// A look-up hands the asset over with its real type: a wrong one raises the platform's cast error, and an
// engine object is also taken as one of its base types.
TEST_F(GlobalBridgeTest, TypedLookUpsCheckTheAssetsRealType) {
    auto res = std::make_shared<MockResManager>();
    GlobalBridge::SetResManager(res);
    auto texture = std::make_shared<engine::Texture2D>(2, 2);
    auto fake = std::make_shared<const FakeAsset>(FakeAsset{3});
    // The type argument is left open and the number of calls free, because the same asset is asked
    // for under several types below.
    EXPECT_CALL(*res, GetAsset("tex", _)).WillRepeatedly(Return(texture));
    EXPECT_CALL(*res, GetAsset("fake", _)).WillRepeatedly(Return(fake));
    EXPECT_CALL(*res, GetAsset("none", _)).WillRepeatedly(Return(nullptr));

    EXPECT_EQ(GlobalBridge::ResManager_GetAsset<engine::Texture2D>("tex"), texture);
    EXPECT_EQ(GlobalBridge::ResManager_GetAsset<engine::Object>("tex"), texture);
    EXPECT_EQ(GlobalBridge::ResManager_GetAsset<const FakeAsset>("fake")->id, 3);
    // A missing asset is no type error: the null comes back as it is and the cast check does not
    // throw.
    EXPECT_EQ(GlobalBridge::ResManager_GetAsset<engine::render::Material>("none"), nullptr);
    // Being an engine object is not enough, since a texture is no material. The next two lines do
    // the same with an asset from outside the engine, asked for as an engine type and as a plain
    // int.
    EXPECT_THROW(GlobalBridge::ResManager_GetAsset<engine::render::Material>("tex"), engine::InvalidCastException);
    EXPECT_THROW(GlobalBridge::ResManager_GetAsset<engine::render::Material>("fake"), engine::InvalidCastException);
    EXPECT_THROW(GlobalBridge::ResManager_GetAsset<int>("fake"), engine::InvalidCastException);
    // Caught by hand because the message is checked too. ADD_FAILURE covers the case where nothing
    // is thrown; the catch block would then be skipped and the test would pass unnoticed.
    try {
        GlobalBridge::ResManager_GetAsset<FakeAsset>("tex");
        ADD_FAILURE();
    } catch (const engine::InvalidCastException& e) {
        // Names the real type first and the requested one second. The text contains the demangled
        // namespace, so moving or renaming FakeAsset changes it.
        EXPECT_STREQ(e.what(), "Unable to cast object of type 'engine::Texture2D' to type '(anonymous namespace)::FakeAsset'.");
    }
}

TEST_F(GlobalBridgeTest, ExceptionsOfInstalledHooksAndGettersReachTheCaller) {
    // The return type must be written out: a lambda that only throws is deduced as void and would
    // not fit a hook that returns a string.
    GlobalBridge::SetGetDeviceId([]() -> std::string { throw std::runtime_error("provider failed"); });
    GlobalBridge::AttStatus.SetData([]() -> AuthorizationTrackingStatus { throw std::logic_error("getter"); }, {});
    // A failing hook must not be turned into the neutral result of an empty slot, or the caller
    // could not tell the two apart.
    EXPECT_THROW(GlobalBridge::BaseDefine_GetDeviceId(), std::runtime_error);
    EXPECT_THROW(GlobalBridge::BaseDefine_AttStatus(), std::logic_error);
}

TEST(GlobalBridgeQuitTest, QuitGameLogsAndAsksThePlayerToStop) {
    ScratchFolder folder;
    engine::ApplicationConfig config;
    // Points the application at a scratch folder, so the test does not work on real application
    // data.
    config.appFolder = folder.Path().string();
    config.dataFolder = folder / "data";
    engine::Application::Configure(config);
    engine::PlayerPrefs::ResetForTests();
    engine::Player player{std::make_shared<engine::ManualClock>()};
    // Keeps the console quiet; the test reads the messages through the LogCapture instead, and
    // output is switched on again below.
    engine::Debug::SetConsoleOutput(false);
    Logger::ResetForTests();
    Logger::SetDebug(true);
    engine::LogCapture log;

    GlobalBridge::QuitGame();
    EXPECT_TRUE(log.Contains("Quit Game"));
    // QuitGame comes back to its caller and leaves a request behind, which both the player and the
    // application report; the process itself goes on.
    EXPECT_TRUE(player.QuitRequested());
    EXPECT_TRUE(engine::Application::QuitRequested());

    // This state is global and outlives the test. The EXPECT checks above do not leave the
    // function when they fail, so the clean-up still runs; an ASSERT in their place could skip it.
    Logger::ResetForTests();
    engine::Debug::SetConsoleOutput(true);
    engine::PlayerPrefs::ResetForTests();
    engine::Application::ResetForTests();
}

TEST(AuthorizationTrackingStatusTest, NamesAndNumbers) {
    // Pins the numbers as well as the names, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(AuthorizationTrackingStatus::NOT_DETERMINED), 0);
    EXPECT_EQ(static_cast<int>(AuthorizationTrackingStatus::AUTHORIZED), 3);
    EXPECT_EQ(ToString(AuthorizationTrackingStatus::RESTRICTED), "RESTRICTED");
    // A number without an enumerator is given as its digits, so an unknown status can still be
    // printed.
    EXPECT_EQ(ToString(static_cast<AuthorizationTrackingStatus>(9)), "9");
}

} // namespace
