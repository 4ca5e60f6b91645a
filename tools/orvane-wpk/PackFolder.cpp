#include "PackFolder.h"
#include "EntryName.h"

#include <kavro/PrintableName.h>
#include <kavro/Wpk2DigestIndex.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// A big game packs a few hundred thousand files at most: a fully voiced one ships on the order of 100,000
// voice clips, its CG and sprite variants some tens of thousands more, and it spreads them over several
// archives. A million files and folders is no game but links that lead into the same folders again and
// again: two links to the next folder on each of twenty levels make a million paths to one file.
constexpr size_t MostPathsWalked = 1000000;

// One entry of a real folder, as the folder's first walk found it.
struct Found
{
    std::string name; // its file name
    bool looked = false; // what it is was read: the walk reads that when it reaches the entry
    bool folder = false;
    std::string real;  // a folder's real path
    uint64_t size = 0; // a file's bytes
};

// One walk over a folder; chain holds the real paths of the folders being walked, outermost first.
class PackWalk
{
public:
    PackWalk(PackFiles& files, const std::string& root, const std::string& directory)
        : files_(files), chain_{&root}, path_(directory)
    {
    }

    // The folder at path_, whose real path ends the chain; its entries' names in the archive begin with name_.
    std::string walk();

private:
    std::string add(const Found& file);
    std::string enter(const Found& folder);
    std::string leadsBack(const std::string& real) const;

    PackFiles& files_;
    std::vector<const std::string*> chain_; // the root's, then those of known_ or of a walk's listing
    // The path at hand as walked (below DIR, through its links) and its name in the archive before it is
    // lower-cased: each step in adds a part, each step out cuts it off again.
    std::string path_;
    std::string name_;
    size_t walked_ = 0; // files and folders met so far, each path a link leads along counted again
    // Every folder walked whole, by its real path: a folder that links lead to again is not read again.
    std::unordered_map<std::string, std::vector<Found>> known_;
};

// A path as a line shows it: its name may hold bytes a terminal acts on.
std::string Shown(const fs::path& path)
{
    return Kavro::PrintableName(path.string());
}

std::string CannotRead(const fs::path& path, const std::error_code& code)
{
    std::error_code ignored;
    if (fs::is_symlink(fs::symlink_status(path, ignored)))
        return "cannot read " + Shown(path) + ": a link to " + Shown(fs::read_symlink(path, ignored)) +
               ", which leads nowhere (" + code.message() + ")";
    return "cannot read " + Shown(path) + ": " + code.message();
}

// Found before the archive is begun, so the line names the file alone.
bool Readable(const fs::path& path, std::error_code& code)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
    {
        code = std::error_code(errno, std::generic_category());
        return false;
    }
    ::close(file);
    return true;
}

// Whether walking outer would come back to inner: outer is inner or a folder above it. Both are real paths.
bool Holds(const std::string& outer, const std::string& inner)
{
    return inner.starts_with(outer) &&
           (inner.size() == outer.size() || outer.back() == '/' || inner[outer.size()] == '/');
}

// What path is: a folder with its real path, or a readable file with its size. Empty on success.
std::string Look(const fs::path& path, Found& found)
{
    std::error_code code;
    const fs::file_status status = fs::status(path, code);
    if (code)
        return CannotRead(path, code);
    found.looked = true;
    found.folder = fs::is_directory(status);
    if (found.folder)
    {
        found.real = fs::canonical(path, code).string();
        return code ? CannotRead(path, code) : std::string();
    }
    if (!fs::is_regular_file(status))
        return "cannot pack " + Shown(path) + ": neither a file nor a folder";
    found.size = fs::file_size(path, code);
    if (code)
        return CannotRead(path, code);
    if (found.size > UINT32_MAX)
        return Shown(path) + " is 4 GiB or larger";
    if (!Readable(path, code))
        return CannotRead(path, code);
    return {};
}

// The names in folder, in order, so a failure names the same path every time. Empty on success.
std::string List(const std::string& folder, std::vector<Found>& found)
{
    std::error_code code;
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code))
        found.push_back(Found{it->path().filename().string(), false, false, {}, 0});
    if (code)
        return "cannot list " + Shown(folder) + ": " + code.message();
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
    return {};
}

std::string PackWalk::walk()
{
    const std::string& real = *chain_.back();
    const auto known = known_.find(real);
    const bool fresh = known == known_.end();
    std::vector<Found> listed;
    if (fresh)
    {
        if (std::string error = List(path_, listed); !error.empty())
            return error;
    }
    if (!path_.empty() && path_.back() != '/')
        path_ += '/';
    const size_t pathLength = path_.size(), nameLength = name_.size();
    for (Found& found : fresh ? listed : known->second)
    {
        path_.resize(pathLength);
        path_ += found.name;
        name_.resize(nameLength);
        name_ += found.name;
        if (++walked_ > MostPathsWalked)
            return "cannot pack more than " + std::to_string(MostPathsWalked) +
                   " files and folders (links that lead into the same folders again and again multiply them); "
                   "stopped at " + Shown(path_);
        if (!found.looked)
        {
            if (std::string error = Look(path_, found); !error.empty())
                return error;
        }
        if (std::string error = found.folder ? enter(found) : add(found); !error.empty())
            return error;
    }
    if (fresh)
        known_.emplace(real, std::move(listed));
    return {};
}

std::string PackWalk::enter(const Found& folder)
{
    if (std::string loop = leadsBack(folder.real); !loop.empty())
        return loop;
    chain_.push_back(&folder.real);
    name_ += '/';
    std::string error = walk();
    chain_.pop_back();
    return error;
}

// A folder reached again through a link would be walked for ever.
std::string PackWalk::leadsBack(const std::string& real) const
{
    for (const std::string* walked : chain_)
        if (Holds(real, *walked))
        {
            std::error_code ignored;
            return "cannot pack " + Shown(path_) + ": a link to " + Shown(fs::read_symlink(path_, ignored)) +
                   ", which leads back to " + Shown(real) + ", a folder it lies in";
        }
    return {};
}

std::string PackWalk::add(const Found& file)
{
    std::string stored = Kavro::Wpk2DigestIndex::lowerCaseName(name_);
    if (const std::string fault = EntryNameFault(stored); !fault.empty())
        return "cannot pack " + Shown(path_) + ": its name in the archive " + fault;
    const auto [twin, added] = files_.try_emplace(std::move(stored), PackSource{path_, file.size});
    if (!added)
        return Shown(twin->second.path) + " and " + Shown(path_) + " both become " +
               Kavro::PrintableName(twin->first);
    return {};
}

// A stored name that is another's folder too (a file "image" beside a folder "IMAGE"): extract could write only
// one of them. In name order the names below "image/" lie together, from the first at or after "image/".
std::string FileAndFolder(const PackFiles& files)
{
    for (const auto& [name, file] : files)
    {
        const auto below = files.lower_bound(name + '/');
        if (below != files.end() && below->first.starts_with(name + '/'))
            return Shown(file.path) + " and " + Shown(below->second.path) + " make " + Kavro::PrintableName(name) +
                   " both a file and a folder in the archive, whose names are lower-cased";
    }
    return {};
}

} // namespace

std::string ListPackFiles(const fs::path& directory, PackFiles& files)
{
    std::error_code code;
    const std::string real = fs::canonical(directory, code).string();
    if (code)
        return CannotRead(directory, code);
    if (std::string error = PackWalk(files, real, directory.string()).walk(); !error.empty())
        return error;
    return FileAndFolder(files);
}
