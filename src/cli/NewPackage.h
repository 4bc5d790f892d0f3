#pragma once
// `hearthkit new NAME [--dir D]`: writes a fresh, minimal package that runs at once: settings
// with fresh keys (as keygen makes them), a scene with the objects the start-up needs, Main.lua
// with Init, Start and a tick, one localised label, one table, and a Makefile that packs the
// archives with this executable. The folder appears whole or not at all: it is written under
// a temporary name and renamed.

#include <string>

namespace hk::cli
{
struct NewPackageOptions
{
    std::string name;
    std::string dir = "."; // the folder the package folder is made in
};

// Exit status: 0, 2 for a bad name, 1 when the folder exists or cannot be written.
int NewPackage(const NewPackageOptions& options);
} // namespace hk::cli
