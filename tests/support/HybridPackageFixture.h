// Game-code packages made in memory (code images, manifest record, stored forms), and the launcher's
// private steps opened for the launcher and program tests.
//
//   auto pkg = TestPackage::Make({meta}, {module}, /*version=*/1);
//   ScratchFolder::Write(streaming + "/__zrvm", pkg.manifest);   // the packaged pair
//   ScratchFolder::Write(streaming + "/__zrvh", pkg.data);
//
// The package cipher takes its key and IV from BuildSettings: call UseTestCipher() first.
#pragma once

#include "base/BinarySerializer.h"
#include "base/BuildSettings.h"
#include "base/HybridManifest.h"
#include "base/MD5Helper.h"
#include "launcher/HybridDataCryptor.h"
#include "launcher/HybridStart.h"
#include "support/BytesOf.h"
#include "support/ScratchFolder.h"
#include "support/TestBuildSettings.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The test build settings with the package cipher of the cipher's own tests, a loopback game server and
// the launcher tests' code map.
inline void UseTestCipher() {
    BuildSettings::Values values = TestBuildSettings();
    values.codeMapAlphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHIJKLMNPQRSTUVWXYZ23456789";
    values.defaultGameServerHost = "127.0.0.1";
    BuildSettings::Set(values);
}

inline ByteArray PackageCrypt(bool encrypt, const ByteArray& bytes) {
    ZorvaHybrid::HybridDataCryptor c(encrypt, bytes, std::nullopt, 1, 30, false);
    c.SynchronousOperation();
    if (!c.Success() || !c.Result()) throw std::runtime_error("package cipher failed: " + c.Error().value_or(""));
    return *c.Result();
}

struct TestPackage {
    ByteArray plain;    // the images end to end
    ByteArray data;     // plain, encrypted: the stored data file
    ByteArray manifest; // the stored manifest
    std::shared_ptr<ZorvaHybrid::HybridManifest> record;

    const std::string& HashOut() const { return *record->HashOut(); }
    int32_t LengthOut() const { return record->LengthOut(); }

    // A manifest record over `plain` with the given slices, stored; `lengthInDelta` and `hashOut` let a
    // test make a record that lies about its data.
    static ByteArray StoreManifest(const ZorvaHybrid::HybridManifest& record) {
        auto bytes = ChangeList::BinarySerializer::ConvertToBytes(record);
        if (!bytes) throw std::runtime_error("manifest does not serialise");
        return PackageCrypt(true, *bytes);
    }

    static TestPackage Make(const std::vector<ByteArray>& metas, const std::vector<ByteArray>& modules,
                            int32_t version, int32_t lengthInDelta = 0,
                            std::optional<std::string> hashOut = std::nullopt) {
        TestPackage p;
        ZorvaHybrid::HybridManifest::Items metaItems(std::in_place), dataItems(std::in_place);
        for (const auto& m : metas) {
            metaItems->push_back(ZorvaHybrid::HybridManifestItem::Make(static_cast<int32_t>(p.plain.size()),
                                                                        static_cast<int32_t>(m.size())));
            p.plain.insert(p.plain.end(), m.begin(), m.end());
        }
        for (const auto& m : modules) {
            dataItems->push_back(ZorvaHybrid::HybridManifestItem::Make(static_cast<int32_t>(p.plain.size()),
                                                                        static_cast<int32_t>(m.size())));
            p.plain.insert(p.plain.end(), m.begin(), m.end());
        }
        p.data = PackageCrypt(true, p.plain);
        p.record = ZorvaHybrid::HybridManifest::Make(
            static_cast<int32_t>(p.plain.size()) + lengthInDelta, MD5Helper::Bytes2MD5(p.plain),
            static_cast<int32_t>(p.data.size()), hashOut ? *hashOut : MD5Helper::Bytes2MD5(p.data), version,
            std::move(metaItems), std::move(dataItems));
        p.manifest = StoreManifest(*p.record);
        return p;
    }
};

// A bsdiff patch from one byte array to another, made with the bsdiff tool.
inline ByteArray MakeBsdiffPatch(const ByteArray& from, const ByteArray& to, const std::string& scratch) {
    const std::string a = scratch + "/bsdiff-old", b = scratch + "/bsdiff-new", p = scratch + "/bsdiff-patch";
    ScratchFolder::Write(a, from);
    ScratchFolder::Write(b, to);
    if (std::system(("bsdiff '" + a + "' '" + b + "' '" + p + "'").c_str()) != 0)
        throw std::runtime_error("bsdiff failed");
    ByteArray patch = ScratchFolder::Read(p);
    std::filesystem::remove(a);
    std::filesystem::remove(b);
    std::filesystem::remove(p);
    return patch;
}

namespace ZorvaHybrid {

// The launcher's private steps, for tests.
class HybridStartTestAccess {
public:
    static engine::Routine PrepareLocalData(HybridStart& s) { return s.PrepareLocalData(); }
    static engine::Routine UpdateHybridData(HybridStart& s) { return s.UpdateHybridData(); }
    static engine::Routine LoadData(HybridStart& s) { return s.LoadData(); }
    static engine::Routine CheckNetwork(HybridStart& s) { return s.CheckNetwork(); }
    static engine::Routine SSOTest(HybridStart& s) { return s.SSOTest(); }
    static void SetRemoteDataRoots(HybridStart& s, std::vector<std::string> urls) {
        s.SetRemoteDataRoots(std::move(urls));
    }
    static void SetLocalManifest(HybridStart& s, std::shared_ptr<HybridManifest> m) { s.localManifest_ = std::move(m); }
    static int32_t CurrentRemoteDataRootIndex(const HybridStart& s) { return s._currentRemoteDataRootIndex; }
};

} // namespace ZorvaHybrid
