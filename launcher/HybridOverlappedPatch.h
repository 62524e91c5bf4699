// The update's patch applied to the local data in one pass: the stored local data is read, and its MD5
// check runs beside its decryption and the apply, which do not depend on its answer. The new data is
// given only when every part has succeeded; no part's result is used before the check has passed.
//
// A fast path without failures of its own: whatever fails or differs (the file, its length or hash, the
// decryption, the apply, the new length) gives none, and the caller then runs the operators one after
// the other, whose checks, texts and retries decide. Blocking: call it on a pool task. Holds no more than
// the steps one after the other: the plain data, and the stored bytes or the new data. The stored bytes
// are given back as they are hashed once the decryption is done, and the new data grows no faster than
// they go. Linux and Android: the stored bytes live in an anonymous mapping of their own.
//
// A pass can be stopped: its lanes look at the stop token at every piece of their work (a read, a hashed
// piece, the decryption's start and end, each write of the new data) and end at the first one after a
// stop was asked for, letting go of what they hold. A stopped pass gives none, unless it had already
// passed every check.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace ZorvaHybrid::HybridOverlappedPatch {

// storedPath holds the local data encrypted, storedLength bytes long with the MD5 text storedHash;
// `patch` is the decrypted patch, whose new data must be exactly newLength bytes long (and not empty).
std::optional<std::vector<uint8_t>> Apply(const std::string& storedPath, int64_t storedLength,
                                          const std::string& storedHash, std::span<const uint8_t> patch,
                                          int64_t newLength, std::stop_token stop = {});

} // namespace ZorvaHybrid::HybridOverlappedPatch
