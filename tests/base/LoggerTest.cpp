/*
 * Switches the logger on and off and checks both places a message can go: the engine log, held by
 * a LogCapture, and _LOG.log in the test's data folder. Logging starts off, so a test that expects
 * lines calls SetDebug(true) first. That call writes an engine line of its own, which a capture
 * made before it also holds.
 */
#include "base/Logger.h"

#include "BaseTestFolder.h"
#include "base/FileDebug.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "support/ManualFrameRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

const std::string kBom = "\xEF\xBB\xBF";

std::string LogText(const BaseTestFolder& f) { return f.ReadData("_LOG.log"); }

} // namespace

TEST(LoggerTest, SilentWhileOffAndTheFileIsNotTouched) {
    BaseTestFolder f;
    // Old content shows both possible mistakes while logging is off: emptying the file and
    // appending to it.
    ScratchFolder::Write(f.Data("_LOG.log"), {'o', 'l', 'd'}); // an earlier run's file
    engine::LogCapture log;
    Logger::Log("a");
    Logger::LogRed("b");
    Logger::LogWarning("c");
    Logger::LogError("d");
    Logger::LogOrange("e");
    Logger::LogFormat("{0}", {"f"});
    Logger::LogException(std::runtime_error("g"));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(LogText(f), "old");
    EXPECT_FALSE(Logger::Available());

    // With no file there, a logger that is off must not create one either.
    std::filesystem::remove(f.Data("_LOG.log"));
    Logger::Log("again");
    EXPECT_FALSE(std::filesystem::exists(f.Data("_LOG.log")));
}

TEST(LoggerTest, EachOperationWritesItsEngineLineAndFileLine) {
    BaseTestFolder f;
    ManualFrameRunner runner; // an active scene for the context object
    engine::GameObject* go = engine::GameObject::Create("Ctx");
    engine::LogCapture log;
    Logger::SetDebug(true);
    Logger::Log("plain");
    Logger::LogRed("red");
    Logger::LogCyan("cyan");
    Logger::LogOrange("orange");
    Logger::LogWarning("careful");
    Logger::LogError("broken", go);
    Logger::Log("with", go);
    Logger::LogFormat("{0}-{1,3}-{2:X4}-{3,6:N1}", {"a", "b", 255, 1234.56});
    FileDebug::LogFormat("{0}={1:D3}", DebugType::Warning, {"n", 7});
    Logger::LogException(engine::IOException("io"));
    Logger::Log("two\nlines");

    // The file gets the text without colour tags, and a message with a line break keeps it under a
    // single prefix. LogOrange, Logger::LogFormat and LogException leave no line here, though the
    // engine log checks below find all three.
    EXPECT_EQ(LogText(f), kBom +
                              "[Debug]plain\n"
                              "[Debug]red\n"
                              "[Debug]cyan\n"
                              "[Warning]careful\n"
                              "[Error]Content: Ctx Message : broken\n"
                              "[Debug]Content: Ctx Message : with\n"
                              "[Warning]n=007\n"
                              "[Debug]two\nlines\n");
    EXPECT_TRUE(log.Contains("<color=red>red</color>"));
    EXPECT_TRUE(log.Contains("<color=#FF7F00>orange</color>"));
    // Width 3 pads b to "  b", X4 turns 255 into 00FF, and 1,234.6 is already 7 characters, so
    // width 6 adds nothing.
    EXPECT_TRUE(log.Contains("a-  b-00FF-1,234.6"));
    EXPECT_TRUE(log.Contains("io"));
    auto entries = log.Entries();
    ASSERT_GE(entries.size(), 7u); // [0] is the "Game Open LOG" line
    // After the switch's line come plain, red, cyan, orange and careful at 1 to 5, which puts
    // "broken" at 6.
    EXPECT_EQ(entries[6].type, engine::LogType::Error);
    EXPECT_EQ(entries[6].context, "Ctx");
    EXPECT_EQ(FileDebug::FILEPATH(), f.Data("_LOG.log"));
}

TEST(LoggerTest, SetDebugWritesOneLineOnlyOnAChange) {
    BaseTestFolder f;
    engine::LogCapture log;
    Logger::SetDebug(false);
    Logger::SetDebug(true);
    Logger::SetDebug(true);
    // Off to off and on to on write nothing, so three calls give one line.
    EXPECT_EQ(log.Count("Game Open LOG"), 1u);
    EXPECT_TRUE(log.Contains("<color=yellow>Game Open LOG True</color>"));
    Logger::SetDebug(false);
    EXPECT_TRUE(log.Contains("<color=yellow>Game Open LOG False</color>"));
    EXPECT_FALSE(std::filesystem::exists(f.Data("_LOG.log"))); // never a file line
}

TEST(LoggerTest, EachProcessStartsANewFile) {
    BaseTestFolder f;
    Logger::SetDebug(true);
    // Far longer than the later line: a file reopened without being emptied would keep a tail of x
    // after "short".
    Logger::Log(std::string(1000, 'x'));
    BaseTestFolder::ResetAll(); // as a new process
    Logger::SetDebug(true);
    Logger::Log("short");
    EXPECT_EQ(LogText(f), kBom + "[Debug]short\n");
}

TEST(LoggerTest, AnUnopenableFileRaisesAfterTheEngineLine) {
    BaseTestFolder f;
    std::filesystem::create_directories(f.Data("_LOG.log")); // a folder where the file would be
    Logger::SetDebug(true);
    engine::LogCapture log;
    // The exception reaches the caller of Log, but the message is not lost, as the engine line was
    // written before the file was tried.
    EXPECT_THROW(Logger::Log("lost"), engine::IOException);
    EXPECT_TRUE(log.Contains("lost"));
}

TEST(LoggerTest, LinesFromManyThreadsNeverInterleave) {
    BaseTestFolder f;
    Logger::SetDebug(true);
    constexpr int kThreads = 8, kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Thread 0 writes a, thread 7 writes h, 200 times per line, so foreign characters
            // inside a line can be recognised.
            for (int i = 0; i < kLines; ++i)
                Logger::LogWarning("t" + std::to_string(t) + "-" + std::to_string(i) + "-" + std::string(200, char('a' + t)));
        });
    for (auto& t : threads) t.join();

    std::string text = LogText(f);
    ASSERT_EQ(text.substr(0, 3), kBom);
    std::istringstream in(text.substr(3));
    // The group takes one letter and the back reference demands the same letter 199 times more, so
    // a line broken into by another thread does not match.
    std::regex line(R"(\[Warning\]t([0-9])-([0-9]+)-([a-h])\3{199})");
    std::set<std::string> seen;
    std::string l;
    while (std::getline(in, l)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l.substr(0, 80);
        EXPECT_EQ(m[3].str()[0], char('a' + std::stoi(m[1].str())));
        seen.insert(m[1].str() + "-" + m[2].str());
    }
    // The set holds distinct thread and line numbers, so 8 * 300 = 2400 entries mean that no line
    // was lost.
    EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
}
