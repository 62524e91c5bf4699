/*
 * Checks the platform helpers by putting fake Java classes into a registry and looking at the
 * arguments that arrive there, with their types as well as their values. Errors are expected in
 * two ways: the clipboard, share and country calls hide them, while the device queries pass them
 * on. Handle counts must be back at zero after failing calls too. Image loading works on files in
 * the scratch folder, and the replay callback is driven through a game object as message target.
 */
#include "PlatformTestEnvironment.h"

#include "engine/core/Errors.h"
#include "engine/core/GameObject.h"
#include "host/platform/GameReplayBehavior.h"
#include "engine/ui/Texture2D.h"
#include "host/platform/NotificationHelper.h"
#include "host/platform/PlatformUtilies.h"

#include <cstdlib>

namespace {
using engine::JavaArgs;
using engine::JavaRegistry;
using engine::JavaValue;
using Bytes = std::vector<uint8_t>;

class PlatformUtiliesTest : public PlatformTest {
protected:
    // Registers `cls.method` recording its arguments and answering `answer`.
    void Record(const std::string& cls, const std::string& method, JavaValue answer = {}) {
        // The answer is captured by value because the lambda outlives this call. All recorded
        // methods share one list, so its order is the order of the calls.
        JavaRegistry::Define(cls).staticMethods[method] = [this, answer](const JavaArgs& a) {
            calls.push_back(a);
            return answer;
        };
    }
    std::vector<JavaArgs> calls;
};

TEST_F(PlatformUtiliesTest, ClipboardTextTravelsAsUtf16BigEndian) {
    Record("com.zorvagames.platform.Utility", "setClipboardContent");
    PlatformUtilies::setClipboardContent("");
    EXPECT_TRUE(calls.empty());
    PlatformUtilies::setClipboardContent("US");
    PlatformUtilies::setClipboardContent("\xE4\xB8\xAD\xF0\x9F\x98\x80"); // U+4E2D, U+1F600 (a surrogate pair)
    ASSERT_EQ(calls.size(), 2u);
    // U is 85 and S is 83, each with its high byte, 0, in front.
    EXPECT_EQ(std::get<Bytes>(calls[0][0]), (Bytes{0, 85, 0, 83}));
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00.
    EXPECT_EQ(std::get<Bytes>(calls[1][0]), (Bytes{0x4E, 0x2D, 0xD8, 0x3D, 0xDE, 0x00}));
    EXPECT_EQ(JavaRegistry::OpenHandles(), 0);
}

TEST_F(PlatformUtiliesTest, ShareContentPassesNoneForAnEmptyText) {
    Record("com.zorvagames.platform.Utility", "shareContent");
    PlatformUtilies::shareContent("", "hi");
    ASSERT_EQ(calls.size(), 1u);
    // The empty title arrives as no value instead of an empty array, and it does not stop the
    // share, whereas an empty clipboard text stops that call.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(calls[0][0]));
    EXPECT_EQ(std::get<Bytes>(calls[0][1]), (Bytes{0, 'h', 0, 'i'}));
}

TEST_F(PlatformUtiliesTest, ClipboardAndShareSwallowJavaErrors) {
    // Two kinds of failure are tried: a class that does not exist, and a method that throws.
    JavaRegistry::Unregister("com.zorvagames.platform.Utility");
    EXPECT_NO_THROW(PlatformUtilies::setClipboardContent("x"));
    JavaRegistry::Define("com.zorvagames.platform.Utility").staticMethods["shareContent"] =
        [](const JavaArgs&) -> JavaValue { throw engine::JavaException("java.lang.RuntimeException"); };
    EXPECT_NO_THROW(PlatformUtilies::shareContent("t", "c"));
    EXPECT_EQ(JavaRegistry::OpenHandles(), 0);
}

TEST_F(PlatformUtiliesTest, CountryComesFromTheLocaleElseUS) {
    const char* saved = std::getenv("LC_ALL");
    // Copied because the pointer from getenv may no longer be good once setenv has changed the
    // variable.
    std::string savedValue = saved ? saved : "";
    struct Case {
        const char* locale;
        const char* country;
    };
    // The country is the part after the underscore, in upper case and without the encoding: pt_br
    // gives BR and de_DE.UTF-8 gives DE. The last two have no such part and fall back to US.
    for (auto c : {Case{"de_DE.UTF-8", "DE"}, Case{"pt_br", "BR"}, Case{"C.UTF-8", "US"}, Case{"POSIX", "US"}}) {
        setenv("LC_ALL", c.locale, 1);
        JavaRegistry::ResetToDefaults();
        EXPECT_EQ(PlatformUtilies::GetCountry(), c.country) << c.locale;
    }
    JavaRegistry::Unregister("com.zorvagames.device.DeviceUtils");
    EXPECT_EQ(PlatformUtilies::GetCountry(), "US");
    // An unset variable differs from an empty one, so putting it back takes two branches.
    if (saved) setenv("LC_ALL", savedValue.c_str(), 1);
    else unsetenv("LC_ALL");
    JavaRegistry::ResetToDefaults();
}

TEST_F(PlatformUtiliesTest, DeviceQueriesAnswerFromJavaAndRaiseItsErrors) {
    // A null answer from Java becomes an empty string.
    Record("com.zorvagames.device.DeviceUtils", "GetCPU", std::monostate{});
    EXPECT_EQ(PlatformUtilies::GetCPU(), "");
    Record("com.zorvagames.device.DeviceUtils", "GetMaxCpuFreq", int32_t{2841600});
    EXPECT_EQ(PlatformUtilies::GetMaxCpuFreq(), 2841600);

    // The class stays registered and only the method goes, so it is the method call that has to
    // fail.
    JavaRegistry::Define("com.zorvagames.device.DeviceUtils").staticMethods.erase("GetMaxCpuFreq");
    EXPECT_THROW(PlatformUtilies::GetMaxCpuFreq(), engine::JavaException);
    EXPECT_THROW(PlatformUtilies::GetAndroidDeviceLevel(), engine::JavaException);
    EXPECT_THROW(NotificationHelper::IsNotificationOpen(), engine::JavaException);
    EXPECT_EQ(JavaRegistry::OpenHandles(), 0); // released on the failing paths too

    Record("com.zorvagames.deviceBridge.NotificationBridge", "isNotificationOpen", true);
    EXPECT_TRUE(NotificationHelper::IsNotificationOpen());
}

TEST_F(PlatformUtiliesTest, ImageChooserNamesTheReceiverAndTheDataFolder) {
    Record("com.zorvagames.image.ImageBridge", "getLocalImagePath");
    PlatformUtilies::LaunchImageChooser("UIRoot", "OnImage");
    ASSERT_EQ(calls.size(), 1u);
    // The third argument is added by the helper; the caller names only the receiver and its
    // method.
    EXPECT_EQ(calls[0], (JavaArgs{std::string("UIRoot"), std::string("OnImage"),
                                  engine::Application::persistentDataPath()}));
}

TEST_F(PlatformUtiliesTest, LoadImageAsTexture) {
    // A missing file and an empty one both give null, unlike the unreadable bytes further down.
    EXPECT_EQ(PlatformUtilies::LoadImageAsTexture(folder / "missing.png"), nullptr);
    ScratchFolder::Write(folder / "empty.png", {});
    EXPECT_EQ(PlatformUtilies::LoadImageAsTexture(folder / "empty.png"), nullptr);

    // A PNG signature and IHDR chunk of a 3 x 2 image are enough for the decoder to size the texture.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                 0, 0, 0, 3, 0, 0, 0, 2, 8, 6, 0, 0, 0};
    // PNG stores sizes in four bytes with the high byte first: 0, 0, 0, 3 is the width and 0, 0,
    // 0, 2 the height.
    ScratchFolder::Write(folder / "icon.png", png);
    auto texture = PlatformUtilies::LoadImageAsTexture(folder / "icon.png");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 3);
    EXPECT_EQ(texture->height(), 2);

    // A JPEG is sized from its start-of-frame segment, past the segments before it (height 2, width 4).
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 17, 8, 0, 2, 0, 4, 3};
    // The FF E0 segment has length 4, which includes the two length bytes, so the next marker is
    // FF C0. After its length, 17, and the sample depth, 8, come the height 0, 2 and then the
    // width 0, 4, the reverse of the PNG order.
    ScratchFolder::Write(folder / "photo.jpg", jpeg);
    auto photo = PlatformUtilies::LoadImageAsTexture(folder / "photo.jpg");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->width(), 4);
    EXPECT_EQ(photo->height(), 2);

    // Bytes the decoder cannot read still give the texture, at its first size.
    ScratchFolder::Write(folder / "junk.bin", {1, 2, 3});
    auto junk = PlatformUtilies::LoadImageAsTexture(folder / "junk.bin");
    ASSERT_TRUE(junk);
    // A texture that is not null is therefore no proof that the image could be read.
    EXPECT_EQ(junk->width(), 1);
}

// A recording state reaches the callback through the message target until stopping clears the callback
// and destroys the receiver object; stopping a broadcast does the same.
TEST_F(PlatformUtiliesTest, StoppingClearsTheReplayCallbackAndDestroysItsObject) {
    // Both functions must clean up in the same way, so one body runs for each.
    for (void (*stop)() : {&PlatformUtilies::StopRecording, &PlatformUtilies::StopBroadcast}) {
        std::vector<std::string> states;
        engine::GameObject* receiver = engine::GameObject::Create("replay");
        receiver->AddComponent<GameReplayBehavior>();
        // The reference turns false once the object is destroyed, while the plain pointer would be
        // left dangling.
        engine::Ref<engine::GameObject> ref(receiver);
        PlatformUtilies::SetReplayTargetForTests(receiver, [&](std::string s) { states.push_back(s); });
        // A state can come in as a message to the object or by a direct call; both end in the same
        // callback.
        receiver->SendMessage("ReplayStateCallback", "recording");
        PlatformUtilies::NotifyReplayState("paused");
        EXPECT_EQ(states, (std::vector<std::string>{"recording", "paused"}));

        stop();
        // The object still exists in this frame, so it is the cleared callback that keeps this
        // state out.
        receiver->SendMessage("ReplayStateCallback", "late");
        PlatformUtilies::NotifyReplayState("late");
        EXPECT_EQ(states.size(), 2u);
        EXPECT_TRUE(ref); // destroyed at the end of the frame
        player.Step();
        EXPECT_FALSE(ref);
        stop(); // nothing left to stop
    }
}

TEST_F(PlatformUtiliesTest, WechatShareCallbackWithNothingSetOnlyLogs) {
    PlatformUtilies::WechatShareCallback("ok");
    EXPECT_TRUE(log.Contains("WeChatShareCallback ok"));
    PlatformUtilies::shareToWechat("t", "d", "l", false);
    EXPECT_TRUE(log.Contains("Call ShareToWechat"));
    bool called = false;
    // The callback given here is not reached by a state reported afterwards, which is why the
    // replay test sets its target through the test hook.
    PlatformUtilies::StartRecording([&](std::string) { called = true; });
    PlatformUtilies::NotifyReplayState("recording");
    EXPECT_FALSE(called);
}

} // namespace
