// Package-sized byte buffers that are cheap to touch the first time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// `size` zero bytes. A buffer of several MiB is first asked to be backed by huge pages: faulting in a
// package's worth of small pages costs several times the work that is then done on it.
std::vector<uint8_t> LargeBytes(size_t size);

// Asks for huge pages for data[0, size) when it spans several MiB; for memory not yet touched.
void AdviseHugePages(uint8_t* data, size_t size);
