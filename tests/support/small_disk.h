#pragma once
// A small file system mounted over a scratch folder for a test's life, to show what a full
// or read-only disk does. Mounting needs the privilege to; a test skips without it.

#include <sys/mount.h>

#include <filesystem>

struct SmallDisk
{
    std::filesystem::path at;
    bool mounted = false;
    SmallDisk (std::filesystem::path where, const char* options, unsigned long flags) : at (std::move (where))
    {
        std::filesystem::create_directories (at);
        mounted = ::mount ("tmpfs", at.c_str(), "tmpfs", flags, options) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2 (at.c_str(), MNT_DETACH);
    }
    /** Makes the mounted file system read-only from now on. */
    bool makeReadOnly() { return mounted && ::mount (nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
    SmallDisk (const SmallDisk&) = delete;
    SmallDisk& operator= (const SmallDisk&) = delete;
};
