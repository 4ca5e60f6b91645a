/*
 * Builds the lists of archives to mount. listPatchArchives scans a folder, keeps the regular
 * ".wpk" files and reports any other entry with whyNoArchive's reason. It sorts by PatchName so
 * that names differing only in case sit next to each other and only the first is kept.
 * baseArchiveNames gives the fixed list that is mounted before them.
 */
#include "PatchArchives.h"

#include <kavro/LoadReport.h>
#include <kavro/PrintableName.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace Orvane
{

namespace
{

std::string toLowerAscii(std::string text)
{
    // The cast to unsigned char is needed because tolower takes only values of unsigned char or
    // EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool hasWpkExtension(const std::string& lowerName)
{
    // "DATA.WPK" lowers to "data.wpk" and matches; a name shorter than four characters never does.
    return lowerName.size() >= 4 && lowerName.compare(lowerName.size() - 4, 4, ".wpk") == 0;
}

struct PatchName
{
    std::string lower;
    std::string real;
    bool operator<(const PatchName& other) const
    {
        // Sorting by the lower-cased name first groups case variants together; the real name then
        // puts "A.wpk" before "a.wpk" by bytes.
        return lower != other.lower ? lower < other.lower : real < other.real;
    }
};

// Why an entry named like an archive is no file to mount, in words; the other archives are mounted all the same.
std::string whyNoArchive(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    const std::filesystem::file_status status = entry.status(error);
    std::error_code linkError;
    // status follows links, so an error on an entry that is a link means its target cannot be
    // reached.
    if (error && entry.is_symlink(linkError))
        return "it is a link to " + Kavro::ShownName(std::filesystem::read_symlink(entry.path(), linkError).string()) +
               ", which leads nowhere (" + Kavro::ExplainSystemError(error.value()) + ")";
    if (error)
        return "it cannot be read: " + Kavro::ExplainSystemError(error.value());
    if (std::filesystem::is_directory(status))
        return "it is a folder, not an archive file";
    return "it is neither a file nor a folder";
}

} // namespace

std::vector<std::string> listPatchArchives(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A missing or unreadable folder gives an empty list without a report.
    if (error) return names;
    std::vector<PatchName> found;
    for (const auto& entry : it)
    {
        std::string real = entry.path().filename().string();
        std::string lower = toLowerAscii(real);
        if (!hasWpkExtension(lower)) continue;
        std::error_code typeError;
        // is_regular_file follows links, so a link to a regular file is mounted. On an error it
        // returns false, and the entry is reported.
        if (entry.is_regular_file(typeError))
            found.push_back({std::move(lower), std::move(real)});
        else
            Kavro::ReportFailure("cannot mount " + Kavro::QuotedName("patch/" + real), whyNoArchive(entry));
    }
    // Names that differ only in case are one archive where names ignore case: the first by bytes is mounted.
    std::sort(found.begin(), found.end());
    for (size_t i = 0; i < found.size(); ++i)
        if (i == 0 || found[i].lower != found[i - 1].lower) names.push_back("patch/" + found[i].real);
    return names;
}

const std::vector<std::string>& baseArchiveNames()
{
    static const std::vector<std::string> names = {"script.wpk", "cg.wpk",    "dx.wpk",     "font.wpk",
                                                   "sound.wpk",  "voice.wpk", "W4_sys.wpk", "system.wpk"};
    return names;
}

} // namespace Orvane
