// What every part of the benchmark works with.
#pragma once
#include <string>

#include "memory_watch.h"
#include "private_plugin.h"
#include "targets.h"

struct BenchContext {
    PrivatePlugin& plugin;
    unsigned dpi;
    int rounds;
    MemoryWatch& watch;
    Targets& targets;
    // A small document of its own: listing it empties the plug-in's cache of
    // everything else, so the next call on a measured file starts uncached.
    std::wstring evict;
};

// The file's name without its folder, and its size in MB; false when missing.
bool DescribeFile(const std::wstring& path, std::string& name, double& megabytes);
