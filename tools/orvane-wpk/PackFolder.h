#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

// A file to pack: where its bytes are read from (through any links), and how many there are.
struct PackSource
{
    std::string path;
    uint64_t size = 0;
};

// The files under a folder by the name each is stored under: its own path below the folder, lower-cased.
using PackFiles = std::map<std::string, PackSource>;

// Lists every file under directory into files, following links to files and folders alike: a linked file is
// named by the link's own place. Empty on success, else a message naming what cannot be packed (a link that
// leads nowhere or back into a folder that holds it, a folder that cannot be listed, something that is
// neither a file nor a folder, two paths that become one name, a name that becomes a file and a folder).
std::string ListPackFiles(const std::filesystem::path& directory, PackFiles& files);
