#pragma once

#include <kavro/SafeFileWriter.h>
#include <kavro/Wpk2Format.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The folder extract writes an archive's files into, DIR. DIR itself is reached through any link on its own path
// (the author named it), but nothing below it is: a link to a file or a folder there, wherever it leads, would
// carry the archive's bytes out of DIR or onto what the link shares. Every name's folders and file are looked at
// before anything is written; while writing, each folder is opened without following a link, and each file
// replaces its name by a rename, so a link put there meanwhile is never followed either.
class ExtractFolder
{
public:
    explicit ExtractFolder(std::filesystem::path directory) : directory_(std::move(directory)) {}
    ~ExtractFolder();
    ExtractFolder(const ExtractFolder&) = delete;
    ExtractFolder& operator=(const ExtractFolder&) = delete;

    // Why the entries cannot all be written, or empty; writes nothing. Refused: a link on a name's way, a
    // folder or other non-file where a file goes, a file where a folder goes (in DIR or in the archive itself),
    // a folder that cannot be written into. Messages here hold names as they are: a line escapes them.
    std::string check(const std::vector<Kavro::Wpk2Entry>& entries);
    // Makes DIR when it is missing, and removes the temporaries that killed writes of the archive's files left
    // beside them, listing each folder that receives files once; what was removed goes to `removed`, each name
    // and target as a path below DIR. Empty, or the message.
    std::string prepare(std::vector<Kavro::RemovedTemporary>& removed);
    // The folder that holds the file `name` (its path below DIR), made when missing, opened without following
    // a link; -1 and the message otherwise. The caller closes it.
    int openFolderOf(std::string_view name, std::string& error) const;
    // DIR as it was given.
    std::string shown() const;

private:
    // What is at `path` below DIR: empty when it is what the archive puts there or missing (missing says
    // which), else the message.
    std::string lookAtFolder(const std::string& path, bool& missing);
    std::string lookAtFile(const std::string& path);
    // The folder at `path` below DIR (its parts, "" for DIR), each opened without following a link, made
    // when missing if `make`; -1 and the message otherwise.
    int openFolder(std::string_view path, bool make, std::string& error) const;
    std::string refuseLink(int folder, const std::string& name, const std::string& path) const;
    std::string below(std::string_view path) const;

    std::filesystem::path directory_;
    int root_ = -1; // DIR, open once it exists
    std::vector<std::string> existing_; // the folders below DIR the names lead into that exist ("" for DIR)
    // The names of the archive's files in each existing folder that receives some.
    std::unordered_map<std::string, std::vector<std::string>> filesIn_;
};
